// BJobFile: one booked advertisement job.
//
// The same job and the same "JOB5" key stream serve three exchanges, told
// apart by the flags (JobFlags):
//   2  kJobTicket              the ticket stored in a document
//   4  kJobDetails             jobs received from the desktop application
//                              and details requests sent to it
//   52 kJobDetails | kJobSelectedGroupOnly | kJobNewDestinationsOnly
//                              the reply after an export
//
// Stream layout: the outer record (identifier "JOB5") holds "Dp" (the check
// definitions, a flat message; read, never written by the plug-in), the
// record "JJ", the group list "GG" and "SR" (the check settings, a flat
// message; read with kJobDetails, never written by the plug-in). Inside
// "JJ", in order:
//   "St" int jobStyle, "Pv" text "750", "SS" jobId, "DN" documentName,
//   "SN" sn, "LN" ln, "RB" "RT" "RY" rectangles (arrays of the doubles x1,
//   y1, x2, y2) bleedBox, trimBox, typeArea;
//   with flags & 6: "LH" "LV" "Lw" "Ld" doubles bleedH, bleedV, trimWidth,
//   trimDepth, "SE" "CZ" bools se, cz;
//   with kJobDetails: "NP" "CP" "LC" ints np, cp, lc, "TF" "FS" "PD" "PI"
//   paths tf, fs, pd, pi, then the page ranges ("LX"), the absolute page
//   ranges ("PR") and the exported destinations ("EL").
// "DN" is read only with kJobDetails; "Pv" is not read.
//
// Reading: absent keys leave members unchanged, unknown keys are skipped, an
// input stream that is not good changes nothing, and a payload that is not a
// key stream (or is damaged) throws the reader's std::runtime_error
// ("UKeyInStream: ..."); the caller handles it. Every read replaces the
// process-wide definitions message (tsd::SetDefinitionsMessage) with "Dp",
// an empty message when the stream has none.
//
// A job lives for one operation; nothing here takes a lock.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "Base/BCheckSetting.h"
#include "Base/BExportedDestination.h"
#include "Base/BGroup.h"
#include "Base/BPageItem.h"
#include "Base/BPageRange.h"
#include "Base/BTransparencyFlattener.h"
#include "utils/Geometry2D.h"
#include "utils/UFileSpecCore.h"
#include "utils/ustring.h"

enum JobFlags : std::int32_t {
  kJobTicket = 2,
  kJobDetails = 4,
  kJobSelectedGroupOnly = 16,
  kJobNewDestinationsOnly = 32,
};

class umessage;

class BJobFile {
 public:
  static constexpr std::uint32_t kStreamId = 0x4A4F4235;  // "JOB5"
  static constexpr std::int32_t kExportReplyFlags =
      kJobDetails | kJobSelectedGroupOnly | kJobNewDestinationsOnly;  // 52

  // What the page-item report is made from: the page items, the document's
  // flattener settings and per-page flattener settings (each with its page).
  struct PageItemSet {
    BPageItemList items;
    BDocumentTransparencyFlattener documentFlattener;
    std::vector<std::shared_ptr<BTransparencyFlattener>> pageFlatteners;
    // The last flattener of `page` in list order; null when there is none.
    const BTransparencyFlattener* FlattenerOf(std::int32_t page) const;
  };

  BJobFile();
  virtual ~BJobFile();
  BJobFile(const BJobFile&) = delete;
  BJobFile& operator=(const BJobFile&) = delete;

  // Writes the job as a "JOB5" stream. Generates jobId when it is empty;
  // with kJobNewDestinationsOnly marks the written destinations exported.
  void Serialise(std::ostream& out, std::int32_t flags);
  // The desktop application's form of the same stream: "Dp" (when
  // `definitions` is given) before "JJ" and "SR" (when `checkSettings` is
  // given) after "GG", both as flat messages. With neither it is Serialise.
  void Serialise(std::ostream& out, std::int32_t flags, const umessage* definitions,
                 const umessage* checkSettings);
  // Reads a job; see the header comment for what it reads under which flags.
  void Deserialise(std::istream& in, std::int32_t flags);
  // Serialise with flags 52, then selects the first group that still has a
  // destination to export, if any, and recomputes the boxes for it.
  void WriteExportReply(std::ostream& out);
  // Recomputes bleedBox, trimBox and typeArea from the destinations of the
  // groups in scope (all with cz, else the selected group).
  void ComputeBoxes();
  // Writes the page-item report to the file named by pi; a path that cannot
  // be opened writes nothing and reports nothing.
  void WritePageItemReport();

  // ---- members -----------------------------------------------------------------
  BGroupList& groups() { return groups_; }
  const BGroupList& groups() const { return groups_; }
  BGroup& defaultGroup() { return defaultGroup_; }
  PageItemSet& pageItemSet(int i) { return pageItemSets_[i == 0 ? 0 : 1]; }

  // The path of each of the job's files; empty when not set. Setting a text
  // that is not an absolute path leaves it empty.
  const ustring& tf() const { return tf_.path(); }
  const ustring& fs() const { return fs_.path(); }
  const ustring& pd() const { return pd_.path(); }
  const ustring& pi() const { return pi_.path(); }
  void setTf(std::string_view path) { tf_ = tsu::UFileSpecCore(path); }
  void setFs(std::string_view path) { fs_ = tsu::UFileSpecCore(path); }
  void setPd(std::string_view path) { pd_ = tsu::UFileSpecCore(path); }
  void setPi(std::string_view path) { pi_ = tsu::UFileSpecCore(path); }

  const ustring& documentName() const { return documentName_; }
  void setDocumentName(const ustring& name) { documentName_ = name; }
  const ustring& ln() const { return ln_; }
  void setLn(const ustring& text) { ln_ = text; }
  const tsu::Rect2D& bleedBox() const { return bleedBox_; }
  const tsu::Rect2D& trimBox() const { return trimBox_; }
  const tsu::Rect2D& typeArea() const { return typeArea_; }
  void setBleedBox(const tsu::Rect2D& r) { bleedBox_ = r; }
  void setTrimBox(const tsu::Rect2D& r) { trimBox_ = r; }
  void setTypeArea(const tsu::Rect2D& r) { typeArea_ = r; }
  BPageRangeList& pageRanges() { return pageRanges_; }
  const BPageRangeList& pageRanges() const { return pageRanges_; }
  BPageRangeAbsoluteList& absolutePageRanges() { return absolutePageRanges_; }
  const BPageRangeAbsoluteList& absolutePageRanges() const { return absolutePageRanges_; }
  BExportedDestinationList& exportedDestinations() { return exportedDestinations_; }
  const BExportedDestinationList& exportedDestinations() const { return exportedDestinations_; }
  std::int32_t np() const { return np_; }
  void setNp(std::int32_t n) { np_ = n; }
  std::int32_t cp() const { return cp_; }
  void setCp(std::int32_t n) { cp_ = n; }
  std::int32_t lc() const { return lc_; }
  void setLc(std::int32_t n) { lc_ = n; }
  double bleedH() const { return bleedH_; }
  void setBleedH(double v) { bleedH_ = v; }
  double bleedV() const { return bleedV_; }
  void setBleedV(double v) { bleedV_ = v; }
  double trimWidth() const { return trimWidth_; }
  void setTrimWidth(double v) { trimWidth_ = v; }
  double trimDepth() const { return trimDepth_; }
  void setTrimDepth(double v) { trimDepth_ = v; }
  bool se() const { return se_; }
  void setSe(bool on) { se_ = on; }
  bool cz() const { return cz_; }
  void setCz(bool on) { cz_ = on; }
  std::int32_t jobStyle() const { return jobStyle_; }
  void setJobStyle(std::int32_t style) { jobStyle_ = style; }
  const ustring& sn() const { return sn_; }
  void setSn(const ustring& text) { sn_ = text; }
  BCheckSettingList& checkSettings() { return checkSettings_; }
  const BCheckSettingList& checkSettings() const { return checkSettings_; }
  const ustring& jobId() const { return jobId_; }
  void setJobId(const ustring& id) { jobId_ = id; }

  // A new job identifier: the 16 bytes of a new system UUID in their stored
  // order as uppercase hexadecimal digit pairs, "-" after the 4th, 6th, 8th
  // and 10th byte (36 characters).
  static ustring NewJobId();

 private:
  BGroupList groups_;
  BGroup defaultGroup_;
  PageItemSet pageItemSets_[2];
  tsu::UFileSpecCore tf_;
  tsu::UFileSpecCore fs_;
  tsu::UFileSpecCore pd_;
  tsu::UFileSpecCore pi_;
  ustring documentName_;
  ustring ln_;
  tsu::Rect2D bleedBox_;
  tsu::Rect2D trimBox_;
  tsu::Rect2D typeArea_;
  BPageRangeList pageRanges_;
  BPageRangeAbsoluteList absolutePageRanges_;
  BExportedDestinationList exportedDestinations_;
  std::int32_t np_ = 1;
  std::int32_t cp_ = 1;
  std::int32_t lc_ = 0;
  double bleedH_ = 0;
  double bleedV_ = 0;
  double trimWidth_ = 0;
  double trimDepth_ = 0;
  bool se_ = false;
  bool cz_ = false;
  std::int32_t jobStyle_ = 0;
  ustring sn_;
  BCheckSettingList checkSettings_;
  ustring jobId_;
};
