// Page items: what the page-item report records for each page.
//
// BPageItem is abstract: it belongs to one page (its page number) and writes
// its own fields to a key stream. BPageItemList holds items of any pages; its
// record for one page is the block 140 (0x008C) with what each item of that
// page writes, in list order (an empty block when the page has none).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "utils/UKeyStream.h"

class BPageItem {
 public:
  explicit BPageItem(std::int32_t page = 0) : page_(page) {}
  virtual ~BPageItem();
  // Writes the item's fields into the open record.
  virtual void Write(tsu::UKeyOutStream& out) const = 0;

  std::int32_t Page() const { return page_; }
  void SetPage(std::int32_t page) { page_ = page; }

 private:
  std::int32_t page_;
};

class BPageItemList : public std::vector<std::shared_ptr<BPageItem>> {
 public:
  static constexpr std::uint16_t kBlockKey = 140;

  virtual ~BPageItemList();
  // The block 140 holding the items of `page`.
  void Write(tsu::UKeyOutStream& out, std::int32_t page) const;
};
