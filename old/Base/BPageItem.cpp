/*
 * Writes one page's block 140, skipping null entries and items of other pages, so the block may be
 * empty.
 */
#include "Base/BPageItem.h"

BPageItem::~BPageItem() = default;

BPageItemList::~BPageItemList() = default;

void BPageItemList::Write(tsu::UKeyOutStream& out, std::int32_t page) const {
  out.begin_record(kBlockKey);
  for (const std::shared_ptr<BPageItem>& item : *this) {
    if (item && item->Page() == page) item->Write(out);
  }
  out.end();
}
