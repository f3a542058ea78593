/*
 * Keeps the exported-destination list in identifier order and moves it to and from the "EL" block;
 * each item carries an identifier and its page ranges.
 */
#include "Base/BExportedDestination.h"

#include <algorithm>
#include <memory>

BExportedDestination::~BExportedDestination() = default;

BExportedDestinationList::~BExportedDestinationList() { clear(); }

void BExportedDestinationList::clear() {
  for (BExportedDestination* e : entries_) delete e;
  entries_.clear();
}

void BExportedDestinationList::Insert(BExportedDestination* entry) {
  std::unique_ptr<BExportedDestination> owned(entry);
  // upper_bound places the entry after every equal identifier, so entries sharing an identifier
  // keep their insertion order.
  auto at = std::upper_bound(
      entries_.begin(), entries_.end(), entry->Identifier(),
      [](std::int32_t id, const BExportedDestination* e) { return id < e->Identifier(); });
  entries_.insert(at, entry);
  owned.release();
}

void BExportedDestinationList::Read(tsu::UKeyInStream& in) {
  in.begin_record(kBlockKey);
  while (in.next()) {
    auto entry = std::make_unique<BExportedDestination>();
    std::int32_t identifier = 0;
    in.select_key(BExportedDestination::kIdentifierKey);
    in.read(identifier);
    entry->SetIdentifier(identifier);
    entry->Pages().Read(in);
    // Going through Insert keeps the list sorted whatever order the stream holds.
    Insert(entry.release());
  }
  in.end();
}

void BExportedDestinationList::Write(tsu::UKeyOutStream& out) const {
  out.begin_record(kBlockKey);
  for (const BExportedDestination* e : entries_) {
    out.set_key(BExportedDestination::kIdentifierKey).write(e->Identifier());
    e->Pages().Write(out);
  }
  out.end();
}
