/*
 * Implements single page ranges and the two lists that own them. A range reads and writes its own
 * keys, and the lists wrap their ranges in one block in order. A sequence list numbers its pages
 * one after another across ranges, so lookups walk the ranges, summing counts in 64 bits. The
 * absolute list holds output page numbers and maps them back to output positions. The append
 * helpers extend the last range when a page continues it, so callers can build either list page by
 * page.
 */
#include "Base/BPageRange.h"

#include <memory>

using tsu::UKeyInStream;
using tsu::UKeyOutStream;

// ---- BPageRange --------------------------------------------------------------

BPageRange::BPageRange(const ustring& source, std::int32_t first, std::int32_t count,
                       std::int32_t kind)
    : source_(source), first_(first), count_(count), kind_(kind) {}

BPageRange::~BPageRange() = default;

void BPageRange::Read(UKeyInStream& in, bool full) {
  in.select_key(kFirstKey);
  in.read(first_);
  in.select_key(kCountKey);
  in.read(count_);
  // Short items stop after first page and count, so source and kind keep the values the range
  // started with until ReadBlock sets the kind.
  if (!full) return;
  in.select_key(kSourceKey);
  in.read(source_);
  in.select_key(kKindKey);
  in.read(kind_);
}

void BPageRange::Write(UKeyOutStream& out, bool full) const {
  out.set_key(kFirstKey).write(first_);
  out.set_key(kCountKey).write(count_);
  if (!full) return;
  out.set_key(kSourceKey).write(source_);
  out.set_key(kKindKey).write(kind_);
}

// ---- the lists -------------------------------------------------------------------

BPageRangeListBase::~BPageRangeListBase() { clear(); }

void BPageRangeListBase::clear() {
  for (BPageRange* range : ranges_) delete range;
  ranges_.clear();
}

void BPageRangeListBase::Append(BPageRange* range) {
  // The range sits in a unique_ptr until push_back succeeds, so it is deleted rather than leaked
  // if the vector cannot grow.
  std::unique_ptr<BPageRange> owned(range);
  ranges_.push_back(owned.get());
  owned.release();
}

std::int64_t BPageRangeListBase::TotalPageCount() const {
  std::int64_t total = 0;
  for (const BPageRange* range : ranges_) total += range->PageCount();
  return total;
}

void BPageRangeListBase::ReadBlock(UKeyInStream& in, std::uint16_t key, bool full) {
  in.begin_record(key);
  while (in.next()) {
    auto range = std::make_unique<BPageRange>();
    range->Read(in, full);
    if (full) {
      // TotalPageCount does not yet include this range, so counts 3 then 5 give positions 1 and 4;
      // the sum is cut to 32 bits.
      range->SetPosition(static_cast<std::int32_t>(1 + TotalPageCount()));
    } else {
      range->SetKind(BPageRange::kAbsolute);
      range->SetPosition(range->FirstPage());
    }
    Append(range.release());
  }
  in.end();
}

void BPageRangeListBase::WriteBlock(UKeyOutStream& out, std::uint16_t key, bool full) const {
  out.begin_record(key);
  for (const BPageRange* range : ranges_) range->Write(out, full);
  out.end();
}

// ---- BPageRangeList ----------------------------------------------------------

void BPageRangeList::Read(UKeyInStream& in) { ReadBlock(in, kBlockKey, true); }

void BPageRangeList::Write(UKeyOutStream& out) const { WriteBlock(out, kBlockKey, true); }

bool BPageRangeList::PageOf(std::int64_t n, const BPageRange*& range,
                            std::int64_t& sourcePage) const {
  if (n < 1) return false;
  std::int64_t before = 0;
  for (const BPageRange* r : ranges_) {
    std::int64_t total = before + r->PageCount();
    if (total >= n) {
      range = r;
      // Example: counts 3 then 5, the second starting at page 1; n = 5 gives before = 3, total 8,
      // source page 1 + 5 - 3 - 1 = 2.
      sourcePage = r->FirstPage() + n - before - 1;
      return true;
    }
    before = total;
  }
  return false;
}

void BPageRangeList::AppendPage(const ustring& source, std::int32_t kind, std::int32_t page) {
  if (!ranges_.empty()) {
    BPageRange& last = *ranges_.back();
    if (last.Source() == source && last.Kind() == kind && page == last.LastPage() + 1 &&
        last.PageCount() < INT32_MAX) {
      last.SetPageCount(last.PageCount() + 1);
      return;
    }
  }
  Append(new BPageRange(source, page, 1, kind));
}

bool BPageRangeList::IsWholeDocument() const {
  if (ranges_.empty()) return true;
  if (ranges_.size() != 1) return false;
  const BPageRange& only = *ranges_.front();
  return only.Source().empty() && only.FirstPage() == 1 && only.Kind() == BPageRange::kSequence;
}

void BPageRangeList::ToAbsolute(BPageRangeAbsoluteList& target) const {
  // Clearing first keeps repeated calls from piling up ranges in the target.
  target.clear();
  std::int64_t before = 0;
  for (const BPageRange* r : ranges_) {
    // Example: counts 3 and 5 give absolute ranges (1, 3) and (4, 5), each positioned at its first
    // page.
    auto range = std::make_unique<BPageRange>(ustring(), static_cast<std::int32_t>(1 + before),
                                              r->PageCount(), BPageRange::kAbsolute);
    range->SetPosition(range->FirstPage());
    target.Append(range.release());
    before += r->PageCount();
  }
}

// ---- BPageRangeAbsoluteList ----------------------------------------------------

void BPageRangeAbsoluteList::Read(UKeyInStream& in) { ReadBlock(in, kBlockKey, false); }

void BPageRangeAbsoluteList::Write(UKeyOutStream& out) const { WriteBlock(out, kBlockKey, false); }

std::int32_t BPageRangeAbsoluteList::FirstPage() const {
  return ranges_.empty() ? 1 : ranges_.front()->FirstPage();
}

std::int64_t BPageRangeAbsoluteList::PositionOf(std::int64_t a) const {
  std::int64_t before = 0;
  for (const BPageRange* r : ranges_) {
    // Example: ranges (10, 3) and (20, 5); a = 21 misses the first, so before = 3 and the result
    // is 21 + 3 - 20 + 1 = 5.
    if (r->FirstPage() <= a && a <= r->LastPage()) return a + before - r->FirstPage() + 1;
    before += r->PageCount();
  }
  return 0;
}

void BPageRangeAbsoluteList::AppendPages(std::int32_t first, std::int32_t count) {
  if (!ranges_.empty()) {
    BPageRange& last = *ranges_.back();
    std::int64_t grown = std::int64_t(last.PageCount()) + count;
    // Comparing in 64 bits with both bounds keeps first - 1 and the grown count, negative counts
    // included, inside int32; otherwise a new range is appended.
    if (last.LastPage() == std::int64_t(first) - 1 && grown <= INT32_MAX && grown >= INT32_MIN) {
      last.SetPageCount(static_cast<std::int32_t>(grown));
      return;
    }
  }
  auto range = std::make_unique<BPageRange>(ustring(), first, count, BPageRange::kAbsolute);
  range->SetPosition(first);
  Append(range.release());
}
