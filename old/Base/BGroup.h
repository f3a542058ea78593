// Groups of destinations that share one artwork, and the job's list of them.
//
// A group is written as the fields "GA" (selected) and "Gd" (carried
// unchanged) followed by the block "LL" with one item per destination; the
// group list is the block "GG" with one item per group.
//
// Writing with kJobSelectedGroupOnly (16) writes only selected groups; with
// kJobNewDestinationsOnly (32) a group writes only the destinations not yet
// exported, each as it stands ("Ex" false), and marks each exported once it
// is written, so a second such write writes none.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/BDestination.h"
#include "utils/UKeyStream.h"

class BGroup : public BDestinationList {
 public:
  static constexpr std::uint16_t kSelectedKey = tsu::Key("GA");      // 18241
  static constexpr std::uint16_t kSecondFlagKey = tsu::Key("Gd");    // 18276
  static constexpr std::uint16_t kDestinationsKey = tsu::Key("LL");  // 19532

  explicit BGroup(BJobFile* job = nullptr) : BDestinationList(job) {}
  ~BGroup() override;

  // A destination for the group's job, belonging to this group, appended.
  BDestination* NewDestination() override;

  // "GA", "Gd" and the block "LL" into the open record or block.
  void Write(tsu::UKeyOutStream& out, std::int32_t flags);
  // Reads "GA", "Gd" and appends the destinations of "LL", then recomputes
  // the smallest and common size.
  void Read(tsu::UKeyInStream& in);

  bool Selected() const { return selected_; }
  void SetSelected(bool on) { selected_ = on; }
  bool SecondFlag() const { return secondFlag_; }
  void SetSecondFlag(bool on) { secondFlag_ = on; }

  // The sizes found by the last read (or RecomputeSize): with a bled
  // destination the first such gives the common size and the smallest size
  // is 0 x 0; otherwise both are the smallest positive width and depth.
  double SmallestWidth() const { return smallestWidth_; }
  double SmallestDepth() const { return smallestDepth_; }
  double CommonWidth() const { return commonWidth_; }
  double CommonDepth() const { return commonDepth_; }
  void RecomputeSize();

 private:
  bool selected_ = false;
  bool secondFlag_ = false;
  double smallestWidth_ = 0;
  double smallestDepth_ = 0;
  double commonWidth_ = 0;
  double commonDepth_ = 0;
};

class BGroupList {
 public:
  static constexpr std::uint16_t kBlockKey = tsu::Key("GG");  // 18247
  using const_iterator = std::vector<BGroup*>::const_iterator;

  explicit BGroupList(BJobFile* job = nullptr) : job_(job) {}
  virtual ~BGroupList();
  BGroupList(const BGroupList&) = delete;
  BGroupList& operator=(const BGroupList&) = delete;

  // Destroys every group, then reads one group per item of "GG".
  void Read(tsu::UKeyInStream& in);
  // The block "GG" with every group (with kJobSelectedGroupOnly only the
  // selected ones), each written with the same flags.
  void Write(tsu::UKeyOutStream& out, std::int32_t flags);

  std::size_t Count() const { return groups_.size(); }
  bool empty() const { return groups_.empty(); }
  BGroup& at(std::size_t i) const { return *groups_.at(i); }
  const_iterator begin() const { return groups_.begin(); }
  const_iterator end() const { return groups_.end(); }
  // A new group for the list's job, appended.
  BGroup* NewGroup();
  void clear();

  // Every group's selected flag becomes (group == g); null deselects all.
  void SelectGroup(const BGroup* g);
  // The first selected group, or null.
  BGroup* SelectedGroup() const;
  // The first group with a destination not yet exported, or null.
  BGroup* FirstNotAllExported() const;

  BJobFile* Job() const { return job_; }

 private:
  std::vector<BGroup*> groups_;
  BJobFile* job_;
};
