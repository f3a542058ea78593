/*
 * Builds groups of destinations from the "GG" block and writes them back, each group owning its
 * destinations through BDestinationList. Reading a group creates each destination through
 * NewDestination, which gives it the group's job and a pointer back to the group, then derives the
 * group's sizes with RecomputeSize. BGroupList owns its groups and tracks the selection through
 * each group's flag.
 */
#include "Base/BGroup.h"

#include <memory>

#include "Base/BJobFile.h"

using tsu::UKeyInStream;
using tsu::UKeyOutStream;

// ---- BGroup --------------------------------------------------------------------

BGroup::~BGroup() = default;

BDestination* BGroup::NewDestination() {
  auto destination = std::make_unique<BDestination>(job_);
  destination->SetGroup(this);
  BDestination* d = destination.get();
  Append(destination.release());
  return d;
}

void BGroup::Write(UKeyOutStream& out, std::int32_t flags) {
  // The flag is read once, so the same test both skips destinations already exported and marks the
  // ones just written.
  const bool newOnly = (flags & kJobNewDestinationsOnly) != 0;
  out.set_key(kSelectedKey).write(selected_);
  out.set_key(kSecondFlagKey).write(secondFlag_);
  out.begin_record(kDestinationsKey);
  for (BDestination* d : destinations_) {
    if (newOnly && d->Exported()) continue;
    // Written as it stands ("Ex" false), then marked: the reply reports the
    // destinations this export delivered.
    d->WriteDestination(out);
    if (newOnly) d->SetExported(true);
  }
  out.end();
}

void BGroup::Read(UKeyInStream& in) {
  in.select_key(kSelectedKey);
  in.read(selected_);
  in.select_key(kSecondFlagKey);
  in.read(secondFlag_);
  in.begin_record(kDestinationsKey);
  while (in.next()) NewDestination()->ReadDestination(in);
  in.end();
  RecomputeSize();
}

void BGroup::RecomputeSize() {
  smallestWidth_ = 0;
  smallestDepth_ = 0;
  for (const BDestination* d : destinations_) {
    // The first bled destination decides the common size and ends the scan, discarding any
    // smallest sizes found before it. Example: unbled destinations of 200 x 300 and 150 x 0 give a
    // smallest and common size of 150 x 300.
    if (d->HasBleed()) {
      smallestWidth_ = 0;
      smallestDepth_ = 0;
      commonWidth_ = d->Width();
      commonDepth_ = d->Depth();
      return;
    }
    if (d->Width() > 0 && (smallestWidth_ == 0 || smallestWidth_ > d->Width())) {
      smallestWidth_ = d->Width();
    }
    if (d->Depth() > 0 && (smallestDepth_ == 0 || smallestDepth_ > d->Depth())) {
      smallestDepth_ = d->Depth();
    }
  }
  commonWidth_ = smallestWidth_;
  commonDepth_ = smallestDepth_;
}

// ---- BGroupList ------------------------------------------------------------------

BGroupList::~BGroupList() { clear(); }

void BGroupList::clear() {
  for (BGroup* g : groups_) delete g;
  groups_.clear();
}

BGroup* BGroupList::NewGroup() {
  auto group = std::make_unique<BGroup>(job_);
  groups_.push_back(group.get());
  return group.release();
}

void BGroupList::Read(UKeyInStream& in) {
  clear();
  in.begin_record(kBlockKey);
  while (in.next()) NewGroup()->Read(in);
  in.end();
}

void BGroupList::Write(UKeyOutStream& out, std::int32_t flags) {
  const bool selectedOnly = (flags & kJobSelectedGroupOnly) != 0;
  out.begin_record(kBlockKey);
  for (BGroup* g : groups_) {
    if (selectedOnly && !g->Selected()) continue;
    g->Write(out, flags);
  }
  out.end();
}

void BGroupList::SelectGroup(const BGroup* g) {
  for (BGroup* group : groups_) group->SetSelected(group == g);
}

BGroup* BGroupList::SelectedGroup() const {
  for (BGroup* g : groups_) {
    if (g->Selected()) return g;
  }
  return nullptr;
}

BGroup* BGroupList::FirstNotAllExported() const {
  for (BGroup* g : groups_) {
    // An empty group counts as all exported and is passed over.
    if (!g->AllExported()) return g;
  }
  return nullptr;
}
