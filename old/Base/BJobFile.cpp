/*
 * Writes a job and its groups to a key stream, reads them back, and derives the job's bleed box,
 * trim box and type area from its destinations. Serialise writes the optional definitions, then
 * the "JJ" record with fields picked by the flags, then the group list and the optional check
 * settings. Deserialise reads them in the same order and replaces the definitions message set
 * through tsd. WriteExportReply writes a reply, then selects the next group with unexported
 * destinations and recomputes the boxes for it. WritePageItemReport writes the first page-item set
 * to the file at pi_.
 */
#include "Base/BJobFile.h"

#include <cmath>
#include <fstream>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "datastruct/CheckDefinitions.h"
#include "utils/Log.h"
#include "utils/UKeyStream.h"
#include "utils/umessage.h"

using tsu::Key;
using tsu::Rect2D;
using tsu::UKeyInStream;
using tsu::UKeyOutStream;

namespace {

// Top level.
constexpr std::uint16_t kDefinitionsKey = Key("Dp");
constexpr std::uint16_t kJobKey = Key("JJ");
constexpr std::uint16_t kSettingsKey = Key("SR");
// Inside "JJ".
constexpr std::uint16_t kJobStyleKey = Key("St");
constexpr std::uint16_t kVersionKey = Key("Pv");
constexpr std::uint16_t kJobIdKey = Key("SS");
constexpr std::uint16_t kDocumentNameKey = Key("DN");
constexpr std::uint16_t kSnKey = Key("SN");
constexpr std::uint16_t kLnKey = Key("LN");
constexpr std::uint16_t kBleedBoxKey = Key("RB");
constexpr std::uint16_t kTrimBoxKey = Key("RT");
constexpr std::uint16_t kTypeAreaKey = Key("RY");
constexpr std::uint16_t kBleedHKey = Key("LH");
constexpr std::uint16_t kBleedVKey = Key("LV");
constexpr std::uint16_t kTrimWidthKey = Key("Lw");
constexpr std::uint16_t kTrimDepthKey = Key("Ld");
constexpr std::uint16_t kSeKey = Key("SE");
constexpr std::uint16_t kCzKey = Key("CZ");
constexpr std::uint16_t kNpKey = Key("NP");
constexpr std::uint16_t kCpKey = Key("CP");
constexpr std::uint16_t kLcKey = Key("LC");
constexpr std::uint16_t kTfKey = Key("TF");
constexpr std::uint16_t kFsKey = Key("FS");
constexpr std::uint16_t kPdKey = Key("PD");
constexpr std::uint16_t kPiKey = Key("PI");
// The page-item report.
constexpr std::uint16_t kReportKey = 0x000A;
constexpr std::uint16_t kReportPageKey = 0x0078;  // "x"

constexpr const char* kVersionText = "750";
// The size fields are written or read when either kJobTicket or kJobDetails is set; the detail
// fields need kJobDetails itself.
constexpr std::int32_t kSizeFlags = kJobTicket | kJobDetails;

template <typename T>
void ReadField(UKeyInStream& in, std::uint16_t key, T& target) {
  in.select_key(key);
  in.read(target);
}

void WriteRect(UKeyOutStream& out, std::uint16_t key, const Rect2D& r) {
  out.begin_array(key);
  out.write(r.origin.x);
  out.write(r.origin.y);
  out.write(r.origin.x + r.size.width);
  out.write(r.origin.y + r.size.height);
  out.end();
}

// A rectangle key that is present sets the rectangle from its corners; a
// corner with an infinite value makes it the null rectangle.
void ReadRect(UKeyInStream& in, std::uint16_t key, Rect2D& r) {
  if (!in.has_key(key)) return;
  double v[4] = {0, 0, 0, 0};
  in.begin_array(key);
  for (double& value : v) in.read(value);
  in.end();
  for (double value : v) {
    if (std::isinf(value)) {
      r = tsu::NullRect;
      return;
    }
  }
  // Turns corners back into origin and size: 10, 20, 110, 70 gives origin (10, 20) and size 100 x
  // 50.
  tsu::Set(r, v[0], v[1], v[2] - v[0], v[3] - v[1]);
}

void WritePath(UKeyOutStream& out, std::uint16_t key, const tsu::UFileSpecCore& file) {
  out.set_key(key).write(file.path());
}

// An empty text clears the path; any other text is taken by the
// path rules (a text that is not an absolute path clears it).
void ReadPath(UKeyInStream& in, std::uint16_t key, tsu::UFileSpecCore& file) {
  ustring text;
  in.select_key(key);
  if (!in.read(text)) return;
  file = tsu::UFileSpecCore(std::string_view(text));
}

bool AtOrigin(const Rect2D& r) { return r.origin.x == 0 && r.origin.y == 0; }

// Puts the rectangle's centre on the origin: a 200 x 300 rectangle gets origin (-100, -150).
void Centre(Rect2D& r) {
  r.origin.x = -r.size.width / 2;
  r.origin.y = -r.size.height / 2;
}

}  // namespace

const BTransparencyFlattener* BJobFile::PageItemSet::FlattenerOf(std::int32_t page) const {
  // Scans from the back, so the flattener added last for a page wins; null entries are skipped.
  for (auto it = pageFlatteners.rbegin(); it != pageFlatteners.rend(); ++it) {
    if (*it && (*it)->Page() == page) return it->get();
  }
  return nullptr;
}

// Both group holders get this job, and the three boxes start as the null rectangle until they are
// read or computed.
BJobFile::BJobFile()
    : groups_(this),
      defaultGroup_(this),
      bleedBox_(tsu::NullRect),
      trimBox_(tsu::NullRect),
      typeArea_(tsu::NullRect) {}

BJobFile::~BJobFile() = default;

ustring BJobFile::NewJobId() {
  // Sixteen bytes become 32 hex digits with a dash after bytes 3, 5, 7 and 9, giving the 36
  // characters reserved, in an 8-4-4-4-12 layout.
  std::uint8_t bytes[16];
  tsu::NewUniqueId(bytes);
  static const char kHex[] = "0123456789ABCDEF";
  ustring id;
  id.reserve(36);
  for (int i = 0; i < 16; ++i) {
    id += kHex[bytes[i] >> 4];
    id += kHex[bytes[i] & 15];
    if (i == 3 || i == 5 || i == 7 || i == 9) id += '-';
  }
  return id;
}

void BJobFile::Serialise(std::ostream& out, std::int32_t flags) {
  Serialise(out, flags, nullptr, nullptr);
}

void BJobFile::Serialise(std::ostream& stream, std::int32_t flags, const umessage* definitions,
                         const umessage* checkSettings) {
  UKeyOutStream out(stream, kStreamId);
  // Serialising gives a job without an identifier a new one, and the job keeps that identifier
  // afterwards.
  if (jobId_.empty()) jobId_ = NewJobId();
  if (definitions) out.set_key(kDefinitionsKey).write(*definitions);

  out.begin_record(kJobKey);
  out.set_key(kJobStyleKey).write(jobStyle_);
  out.set_key(kVersionKey).write(kVersionText);
  out.set_key(kJobIdKey).write(jobId_);
  out.set_key(kDocumentNameKey).write(documentName_);
  out.set_key(kSnKey).write(sn_);
  out.set_key(kLnKey).write(ln_);
  WriteRect(out, kBleedBoxKey, bleedBox_);
  WriteRect(out, kTrimBoxKey, trimBox_);
  WriteRect(out, kTypeAreaKey, typeArea_);
  if (flags & kSizeFlags) {
    out.set_key(kBleedHKey).write(bleedH_);
    out.set_key(kBleedVKey).write(bleedV_);
    out.set_key(kTrimWidthKey).write(trimWidth_);
    out.set_key(kTrimDepthKey).write(trimDepth_);
    out.set_key(kSeKey).write(se_);
    out.set_key(kCzKey).write(cz_);
  }
  if (flags & kJobDetails) {
    out.set_key(kNpKey).write(np_);
    out.set_key(kCpKey).write(cp_);
    out.set_key(kLcKey).write(lc_);
    WritePath(out, kTfKey, tf_);
    WritePath(out, kFsKey, fs_);
    WritePath(out, kPdKey, pd_);
    WritePath(out, kPiKey, pi_);
    pageRanges_.Write(out);
    absolutePageRanges_.Write(out);
    exportedDestinations_.Write(out);
  }
  out.end();

  groups_.Write(out, flags);
  if (checkSettings) out.set_key(kSettingsKey).write(*checkSettings);
  out.end_all();
}

void BJobFile::Deserialise(std::istream& stream, std::int32_t flags) {
  // A stream that is not good leaves the job and the definitions untouched.
  if (!stream.good()) return;
  UKeyInStream in(stream);

  // The new definitions replace the old ones, which go first (once nothing
  // can fail any more), so that the new message takes the memory they free.
  in.select_key(kDefinitionsKey);
  std::string scratch;
  std::string_view flat;
  in.read_view(flat, scratch);
  tsd::SetDefinitionsMessage(umessage());
  umessage definitions;
  if (!flat.empty()) definitions.unflatten(flat.data(), flat.size());
  tsd::SetDefinitionsMessage(std::move(definitions));

  in.begin_record(kJobKey);
  ReadField(in, kJobStyleKey, jobStyle_);
  ReadField(in, kJobIdKey, jobId_);
  // The document name is read only with kJobDetails, although Serialise always writes it; the
  // version key is not read.
  if (flags & kJobDetails) ReadField(in, kDocumentNameKey, documentName_);
  ReadField(in, kSnKey, sn_);
  ReadField(in, kLnKey, ln_);
  ReadRect(in, kBleedBoxKey, bleedBox_);
  ReadRect(in, kTrimBoxKey, trimBox_);
  ReadRect(in, kTypeAreaKey, typeArea_);
  // A job whose three boxes all sit at the origin is centred on it.
  if (AtOrigin(bleedBox_) && AtOrigin(trimBox_) && AtOrigin(typeArea_)) {
    Centre(bleedBox_);
    Centre(trimBox_);
    Centre(typeArea_);
  }
  if (flags & kSizeFlags) {
    ReadField(in, kBleedHKey, bleedH_);
    ReadField(in, kBleedVKey, bleedV_);
    ReadField(in, kTrimWidthKey, trimWidth_);
    ReadField(in, kTrimDepthKey, trimDepth_);
    ReadField(in, kSeKey, se_);
    ReadField(in, kCzKey, cz_);
  }
  if (flags & kJobDetails) {
    ReadField(in, kNpKey, np_);
    ReadField(in, kCpKey, cp_);
    ReadField(in, kLcKey, lc_);
    ReadPath(in, kTfKey, tf_);
    ReadPath(in, kFsKey, fs_);
    ReadPath(in, kPdKey, pd_);
    ReadPath(in, kPiKey, pi_);
    // Each list is cleared first, so reading replaces its contents rather than adding to them.
    pageRanges_.clear();
    pageRanges_.Read(in);
    absolutePageRanges_.clear();
    absolutePageRanges_.Read(in);
    exportedDestinations_.clear();
    exportedDestinations_.Read(in);
  }
  in.end();

  // Reading the groups destroys every group held before.
  groups_.Read(in);

  // Check settings are loaded only with kJobDetails, and only when the stream holds them.
  if ((flags & kJobDetails) && in.has_key(kSettingsKey)) {
    umessage settings;
    in.read(settings);
    checkSettings_.LoadSettings(settings);
  }
}

void BJobFile::WriteExportReply(std::ostream& out) {
  Serialise(out, kExportReplyFlags);
  // The selection moves only after the reply is written, so the reply shows the state before the
  // move; if no group has unexported destinations, the selection stays.
  if (BGroup* next = groups_.FirstNotAllExported()) {
    groups_.SelectGroup(next);
    ComputeBoxes();
  }
}

void BJobFile::ComputeBoxes() {
  // The smallest trim and type-area sizes of the destinations in scope (0:
  // none yet), and the largest bleed-box size among those with a bleed.
  double trimWidthMin = 0, trimHeightMin = 0, typeWidthMin = 0, typeHeightMin = 0,
         bleedWidthMax = 0, bleedHeightMax = 0;
  // Without a selected group the default group is the current one. With cz_ set, every group is
  // scanned, and when there is more than one group the largest outer size is used.
  const BGroup* current = groups_.SelectedGroup();
  if (!current) current = &defaultGroup_;
  const bool widest = cz_ && groups_.Count() > 1;
  for (const BGroup* group : groups_) {
    if (!cz_ && group != current) continue;
    for (const BDestination* d : *group) {
      // Destinations that belong to another job are left out.
      if (d->Job() != this) continue;
      const double width = d->Width();
      const double depth = d->Depth();
      // A minimum still at 0 takes the next value whatever it is; after that, only a smaller
      // positive value replaces it. Widths 0, 120 and 100 give 0, then 120, then 100.
      if ((width > 0 && trimWidthMin > width) || trimWidthMin == 0) trimWidthMin = width;
      if ((depth > 0 && trimHeightMin > depth) || trimHeightMin == 0) trimHeightMin = depth;
      double typeSide = d->TypeIndentLeft() + d->TypeIndentRight();
      // Width 100 with indents of 5 and 5 gives a type width of 90; with no indents the side stays
      // 0.
      if (typeSide > 0) typeSide = width - typeSide;
      if ((typeSide > 0 && typeWidthMin > typeSide) || typeWidthMin == 0) typeWidthMin = typeSide;
      typeSide = d->TypeIndentTop() + d->TypeIndentBottom();
      if (typeSide > 0) typeSide = depth - typeSide;
      if ((typeSide > 0 && typeHeightMin > typeSide) || typeHeightMin == 0)
        typeHeightMin = typeSide;
      if (widest) {
        bleedWidthMax = tsu::Larger(bleedWidthMax, d->OuterWidth());
        bleedHeightMax = tsu::Larger(bleedHeightMax, d->OuterDepth());
      } else {
        // Without the widest rule, only destinations bled on that axis count, each measured by its
        // size plus both bleeds.
        if ((d->BleedLeft() > 0 || d->BleedRight() > 0) && d->OuterWidth() > bleedWidthMax) {
          bleedWidthMax = d->OuterWidth();
        }
        if ((d->BleedTop() > 0 || d->BleedBottom() > 0) && d->OuterDepth() > bleedHeightMax) {
          bleedHeightMax = d->OuterDepth();
        }
      }
    }
  }
  // With no bleed found, the bleed box falls back to the trim size.
  if (bleedWidthMax == 0) bleedWidthMax = trimWidthMin;
  if (bleedHeightMax == 0) bleedHeightMax = trimHeightMin;
  tsu::Set(bleedBox_, 0, 0, bleedWidthMax, bleedHeightMax);
  tsu::Set(trimBox_, 0, 0, trimWidthMin, trimHeightMin);
  // The type area changes only when both sides were found; otherwise it keeps its earlier value.
  if (typeWidthMin != 0 && typeHeightMin != 0)
    tsu::Set(typeArea_, 0, 0, typeWidthMin, typeHeightMin);
}

void BJobFile::WritePageItemReport() {
  // Nothing is written when no report path is set or the file cannot be opened.
  if (!pi_.is_set()) return;
  std::ofstream file;
  pi_.open_output(file, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!file.is_open()) return;
  const PageItemSet& set = pageItemSets_[0];
  {
    UKeyOutStream out(file, 0);
    out.begin_record(kReportKey);
    // The report starts with page -2 carrying the items written for -1. Each page i of the
    // absolute ranges is then recorded under i - 1, with its items and its flattener if it has
    // one.
    out.set_key(kReportPageKey).write(std::int32_t(-2));
    set.items.Write(out, -1);
    const std::int32_t pages = static_cast<std::int32_t>(absolutePageRanges_.size());
    for (std::int32_t i = 1; i <= pages; ++i) {
      out.set_key(kReportPageKey).write(i - 1);
      set.items.Write(out, i);
      if (const BTransparencyFlattener* flattener = set.FlattenerOf(i)) flattener->Write(out);
    }
    out.end_all();
  }
  // The writer's block has ended before the file is flushed and closed.
  file.flush();
  file.close();
}
