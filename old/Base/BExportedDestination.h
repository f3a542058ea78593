// What was already exported for a destination: its identifier and the pages
// exported for it, and the job's list of them.
//
// The list is the block "EL" with one item per entry: "ID" (int) and the
// pages as the record "PR" (BPageRangeAbsoluteList). It is kept in ascending
// order of identifier; entries with equal identifiers stay in the order they
// were added. Reading adds to what is there.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/BPageRange.h"
#include "utils/UKeyStream.h"

class BExportedDestination {
 public:
  static constexpr std::uint16_t kIdentifierKey = tsu::Key("ID");  // 18756

  explicit BExportedDestination(std::int32_t identifier = 0) : identifier_(identifier) {}
  virtual ~BExportedDestination();
  BExportedDestination(const BExportedDestination&) = delete;
  BExportedDestination& operator=(const BExportedDestination&) = delete;

  std::int32_t Identifier() const { return identifier_; }
  void SetIdentifier(std::int32_t identifier) { identifier_ = identifier; }
  BPageRangeAbsoluteList& Pages() { return pages_; }
  const BPageRangeAbsoluteList& Pages() const { return pages_; }

 private:
  std::int32_t identifier_;
  BPageRangeAbsoluteList pages_;
};

class BExportedDestinationList {
 public:
  static constexpr std::uint16_t kBlockKey = tsu::Key("EL");  // 17740
  using const_iterator = std::vector<BExportedDestination*>::const_iterator;

  BExportedDestinationList() = default;
  virtual ~BExportedDestinationList();
  BExportedDestinationList(const BExportedDestinationList&) = delete;
  BExportedDestinationList& operator=(const BExportedDestinationList&) = delete;

  // Adds one entry per item of "EL".
  void Read(tsu::UKeyInStream& in);
  void Write(tsu::UKeyOutStream& out) const;
  void clear();

  // Takes ownership; inserts after every entry whose identifier is not
  // greater.
  void Insert(BExportedDestination* entry);

  std::size_t Count() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const BExportedDestination& at(std::size_t i) const { return *entries_.at(i); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

 private:
  std::vector<BExportedDestination*> entries_;
};
