// Page ranges: where a job's pages come from and which pages were output.
//
// BPageRange is one run of pages: a source (empty for the job's own
// document), the first source page, the page count, a kind (78 'N' for a
// range of a page sequence, 43 '+' for a range of an absolute list) and its
// position in its list's page sequence (not carried in records).
//
// BPageRangeList is the job's page sequence, page by page from its sources;
// it is written as the block "LX" with every field of each range.
// BPageRangeAbsoluteList holds sets of page numbers of the output; it is
// written as the block "PR" with first page and count only, and its ranges
// read back with kind 43 and position = first page.
//
// Records (one item per range, in order):
//   range, full   "sS" first page, "sN" page count, "sP" source, "sF" kind
//   range, short  "sS", "sN"
// A field absent from an item leaves the value the new range started with.
// A damaged stream throws the key-stream reader's std::runtime_error; ranges
// read before the damage stay in the list.
//
// Sums of page counts are taken in 64 bits, so hostile counts cannot
// overflow them; a sum stored as a position keeps its low 32 bits.
#pragma once

#include <cstdint>
#include <vector>

#include "utils/UKeyStream.h"
#include "utils/ustring.h"

class BPageRange {
 public:
  static constexpr std::int32_t kSequence = 78;  // 'N'
  static constexpr std::int32_t kAbsolute = 43;  // '+'

  static constexpr std::uint16_t kFirstKey = tsu::Key("sS");   // 29523
  static constexpr std::uint16_t kCountKey = tsu::Key("sN");   // 29518
  static constexpr std::uint16_t kSourceKey = tsu::Key("sP");  // 29520
  static constexpr std::uint16_t kKindKey = tsu::Key("sF");    // 29510

  BPageRange() = default;
  BPageRange(const ustring& source, std::int32_t first, std::int32_t count,
             std::int32_t kind = kSequence);
  virtual ~BPageRange();

  const ustring& Source() const { return source_; }
  std::int32_t FirstPage() const { return first_; }
  std::int32_t PageCount() const { return count_; }
  std::int32_t Kind() const { return kind_; }
  std::int32_t Position() const { return position_; }
  // First page + page count - 1.
  std::int64_t LastPage() const { return std::int64_t(first_) + count_ - 1; }

  void SetSource(const ustring& source) { source_ = source; }
  void SetFirstPage(std::int32_t first) { first_ = first; }
  void SetPageCount(std::int32_t count) { count_ = count; }
  void SetKind(std::int32_t kind) { kind_ = kind; }
  void SetPosition(std::int32_t position) { position_ = position; }

  // "sS" and "sN"; with `full` also "sP" and "sF". Reads the fields of the
  // current item of the reader.
  void Read(tsu::UKeyInStream& in, bool full);
  void Write(tsu::UKeyOutStream& out, bool full) const;

 private:
  ustring source_;
  std::int32_t first_ = 0;
  std::int32_t count_ = 0;
  std::int32_t kind_ = kSequence;
  std::int32_t position_ = 0;
};

// The ranges of a list, owned, in sequence order.
class BPageRangeListBase {
 public:
  using const_iterator = std::vector<BPageRange*>::const_iterator;

  BPageRangeListBase() = default;
  virtual ~BPageRangeListBase();
  BPageRangeListBase(const BPageRangeListBase&) = delete;
  BPageRangeListBase& operator=(const BPageRangeListBase&) = delete;

  void clear();
  std::size_t size() const { return ranges_.size(); }
  bool empty() const { return ranges_.empty(); }
  const BPageRange& at(std::size_t i) const { return *ranges_.at(i); }
  const_iterator begin() const { return ranges_.begin(); }
  const_iterator end() const { return ranges_.end(); }
  // Takes ownership and appends.
  void Append(BPageRange* range);

  // The sum of the page counts.
  std::int64_t TotalPageCount() const;

 protected:
  // Reads every item of block `key` into new ranges (appended). Full items
  // are ranges of a page sequence, positioned after the pages before them;
  // short items are absolute ranges (kind 43, position = first page).
  void ReadBlock(tsu::UKeyInStream& in, std::uint16_t key, bool full);
  void WriteBlock(tsu::UKeyOutStream& out, std::uint16_t key, bool full) const;

  std::vector<BPageRange*> ranges_;
};

class BPageRangeAbsoluteList;

class BPageRangeList : public BPageRangeListBase {
 public:
  static constexpr std::uint16_t kBlockKey = tsu::Key("LX");  // 19544

  // Appends the ranges of the block "LX"; each keeps the kind it was read
  // with and gets position 1 + the page count of the ranges before it.
  void Read(tsu::UKeyInStream& in);
  void Write(tsu::UKeyOutStream& out) const;

  // Page n of the sequence, counted from 1: the range holding it and its
  // source page. False (outputs unchanged) when n is below 1 or beyond the
  // total.
  bool PageOf(std::int64_t n, const BPageRange*& range, std::int64_t& sourcePage) const;
  // Extends the last range when it has the same source and kind and ends at
  // page - 1; otherwise appends the range (source, page, count 1, kind).
  void AppendPage(const ustring& source, std::int32_t kind, std::int32_t page);
  // True for an empty list or for exactly one range of the job's own
  // document (empty source) starting at page 1 with kind 78.
  bool IsWholeDocument() const;
  // Replaces the content of `target` with one range of kind 43 per range:
  // first page 1 + the page counts before it, the same page count.
  void ToAbsolute(BPageRangeAbsoluteList& target) const;
};

class BPageRangeAbsoluteList : public BPageRangeListBase {
 public:
  static constexpr std::uint16_t kBlockKey = tsu::Key("PR");  // 20562

  // Appends the ranges of the block "PR", each with kind 43 and position =
  // its first page.
  void Read(tsu::UKeyInStream& in);
  void Write(tsu::UKeyOutStream& out) const;

  // The first range's first page; 1 when empty.
  std::int32_t FirstPage() const;
  // The place of page a in the output (1 + the pages of the ranges before
  // the one holding it + its offset there); 0 when no range holds a.
  std::int64_t PositionOf(std::int64_t a) const;
  // Extends the last range when it ends at first - 1; otherwise appends the
  // range (first, count) of kind 43.
  void AppendPages(std::int32_t first, std::int32_t count);
};
