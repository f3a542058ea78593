// Destinations: the publications, sections and sizes an advertisement runs
// in, with their user fields, and the abstract list that owns them.
//
// A destination record holds, in this order: "CC", "RC", "R1", "NC", "N1",
// "SC", "S1" (texts), "St" (int), "CN" (text), "Co" (int), "NS" (text), "SX",
// "SY" (doubles), "Ex" (bool), "MK" (text), "Ro" (bool), "Bl", "Br", "Bt",
// "Bb", "Tl", "Tr", "Tt", "Tb" (doubles), "ID" (an int when the identifier is
// all ASCII digits, the empty identifier included; else text), and, only when
// there are user fields, the block "UF" with one item per field: "UP", "Uf",
// "UT", "UV" (texts), "Ro" (bool).
//
// Reading also accepts the older forms: "BX"/"BY" (right/top bleed, mirrored
// to left/bottom) in place of the four bleeds and "TX"/"TY" (type-area width
// and depth, indents centred) in place of the four indents. User fields named
// "" or "RDts" are dropped. Absent fields keep their values; a damaged stream
// throws the key-stream reader's std::runtime_error.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/BCheckSetting.h"
#include "utils/UKeyStream.h"
#include "utils/ustring.h"

class BJobFile;
class BGroup;

struct BUserField {
  static constexpr std::uint16_t kBlockKey = tsu::Key("UF");     // 21830
  static constexpr std::uint16_t kKeyKey = tsu::Key("UP");       // 21840
  static constexpr std::uint16_t kFormatKey = tsu::Key("Uf");    // 21862
  static constexpr std::uint16_t kTitleKey = tsu::Key("UT");     // 21844
  static constexpr std::uint16_t kValueKey = tsu::Key("UV");     // 21846
  static constexpr std::uint16_t kReadOnlyKey = tsu::Key("Ro");  // 21103

  std::int32_t index = -1;  // -1 for fields read from a destination record
  ustring key;
  ustring format;
  ustring title;
  ustring value;
  ustring extra;  // not carried in records
  bool readOnly = false;

  friend bool operator==(const BUserField&, const BUserField&) = default;
};

class BDestination {
 public:
  static constexpr std::uint16_t kColumnsKey = tsu::Key("Co");
  static constexpr std::uint16_t kWidthKey = tsu::Key("SX");
  static constexpr std::uint16_t kDepthKey = tsu::Key("SY");
  static constexpr std::uint16_t kBleedLeftKey = tsu::Key("Bl");
  static constexpr std::uint16_t kBleedRightKey = tsu::Key("Br");
  static constexpr std::uint16_t kBleedTopKey = tsu::Key("Bt");
  static constexpr std::uint16_t kBleedBottomKey = tsu::Key("Bb");
  static constexpr std::uint16_t kIndentLeftKey = tsu::Key("Tl");
  static constexpr std::uint16_t kIndentRightKey = tsu::Key("Tr");
  static constexpr std::uint16_t kIndentTopKey = tsu::Key("Tt");
  static constexpr std::uint16_t kIndentBottomKey = tsu::Key("Tb");
  static constexpr std::uint16_t kCCKey = tsu::Key("CC");
  static constexpr std::uint16_t kRCKey = tsu::Key("RC");
  static constexpr std::uint16_t kNCKey = tsu::Key("NC");
  static constexpr std::uint16_t kSCKey = tsu::Key("SC");
  static constexpr std::uint16_t kR1Key = tsu::Key("R1");
  static constexpr std::uint16_t kN1Key = tsu::Key("N1");
  static constexpr std::uint16_t kS1Key = tsu::Key("S1");
  static constexpr std::uint16_t kNamedSizeKey = tsu::Key("NS");
  static constexpr std::uint16_t kColourNameKey = tsu::Key("CN");
  static constexpr std::uint16_t kIdentifierKey = tsu::Key("ID");
  static constexpr std::uint16_t kExportedKey = tsu::Key("Ex");
  static constexpr std::uint16_t kReadOnlyKey = tsu::Key("Ro");
  static constexpr std::uint16_t kMediaLinkKey = tsu::Key("MK");
  static constexpr std::uint16_t kStyleKey = tsu::Key("St");
  static constexpr std::uint16_t kBleedXKey = tsu::Key("BX");     // 16984
  static constexpr std::uint16_t kBleedYKey = tsu::Key("BY");     // 16985
  static constexpr std::uint16_t kTypeWidthKey = tsu::Key("TX");  // 21592
  static constexpr std::uint16_t kTypeDepthKey = tsu::Key("TY");  // 21593
  // The key of user fields that are never taken over from a record.
  static constexpr const char* kReservedUserField = "RDts";

  BDestination() = default;
  explicit BDestination(BJobFile* job) : job_(job) {}
  virtual ~BDestination();
  BDestination(const BDestination&) = delete;
  BDestination& operator=(const BDestination&) = delete;

  virtual void SetCC(const ustring& text) { cc_ = text; }
  // Each also empties the name belonging to the code (R1, N1, S1).
  virtual void SetRC(const ustring& text);
  virtual void SetNC(const ustring& text);
  virtual void SetSC(const ustring& text);
  // Empties R1, N1 and S1, then reads the current item of the reader.
  virtual void ReadDestination(tsu::UKeyInStream& in);
  // Whether the destination stands for something other than a booked
  // destination; a plain destination answers false.
  virtual bool IsSpecial() const { return false; }

  // Writes the record's fields into the open record or block.
  void WriteDestination(tsu::UKeyOutStream& out) const;

  std::int32_t Columns() const { return columns_; }
  double Width() const { return width_; }
  double Depth() const { return depth_; }
  double BleedLeft() const { return bleedLeft_; }
  double BleedRight() const { return bleedRight_; }
  double BleedTop() const { return bleedTop_; }
  double BleedBottom() const { return bleedBottom_; }
  double TypeIndentLeft() const { return indentLeft_; }
  double TypeIndentRight() const { return indentRight_; }
  double TypeIndentTop() const { return indentTop_; }
  double TypeIndentBottom() const { return indentBottom_; }
  const ustring& CC() const { return cc_; }
  const ustring& RC() const { return rc_; }
  const ustring& NC() const { return nc_; }
  const ustring& SC() const { return sc_; }
  const ustring& R1() const { return r1_; }
  const ustring& N1() const { return n1_; }
  const ustring& S1() const { return s1_; }
  const ustring& NamedSize() const { return namedSize_; }
  const ustring& ColourName() const { return colourName_; }
  const ustring& Identifier() const { return identifier_; }
  bool Exported() const { return exported_; }
  bool ReadOnly() const { return readOnly_; }
  const ustring& MediaLinkKey() const { return mediaLinkKey_; }
  BCheckSettingList& CheckSettings() { return checkSettings_; }
  const BCheckSettingList& CheckSettings() const { return checkSettings_; }
  BJobFile* Job() const { return job_; }
  BGroup* Group() const { return group_; }
  const std::vector<BUserField>& UserFields() const { return userFields_; }
  std::vector<BUserField>& UserFields() { return userFields_; }
  std::int32_t Style() const { return style_; }

  // Any bleed above 0.
  bool HasBleed() const;
  // Width + bleed left + bleed right.
  double OuterWidth() const { return width_ + bleedLeft_ + bleedRight_; }
  // Depth + bleed top + bleed bottom.
  double OuterDepth() const { return depth_ + bleedTop_ + bleedBottom_; }

  void SetColumns(std::int32_t n) { columns_ = n; }
  void SetWidth(double w) { width_ = w; }
  void SetDepth(double d) { depth_ = d; }
  void SetBleeds(double left, double right, double top, double bottom);
  void SetTypeIndents(double left, double right, double top, double bottom);
  void SetR1(const ustring& text) { r1_ = text; }
  void SetN1(const ustring& text) { n1_ = text; }
  void SetS1(const ustring& text) { s1_ = text; }
  void SetNamedSize(const ustring& text) { namedSize_ = text; }
  void SetColourName(const ustring& text) { colourName_ = text; }
  void SetIdentifier(const ustring& text) { identifier_ = text; }
  void SetExported(bool on) { exported_ = on; }
  void SetReadOnly(bool on) { readOnly_ = on; }
  void SetMediaLinkKey(const ustring& text) { mediaLinkKey_ = text; }
  void SetJob(BJobFile* job) { job_ = job; }
  void SetGroup(BGroup* group) { group_ = group; }
  void SetStyle(std::int32_t style) { style_ = style; }

 private:
  std::int32_t columns_ = 0;
  double width_ = 0;
  double depth_ = 0;
  double bleedLeft_ = 0;
  double bleedRight_ = 0;
  double bleedTop_ = 0;
  double bleedBottom_ = 0;
  double indentLeft_ = 0;
  double indentRight_ = 0;
  double indentTop_ = 0;
  double indentBottom_ = 0;
  ustring cc_;
  ustring rc_;
  ustring nc_;
  ustring sc_;
  ustring r1_;
  ustring n1_;
  ustring s1_;
  ustring namedSize_;
  ustring colourName_;
  ustring identifier_;
  bool exported_ = false;
  bool readOnly_ = false;
  ustring mediaLinkKey_;
  BCheckSettingList checkSettings_;
  BJobFile* job_ = nullptr;
  BGroup* group_ = nullptr;
  std::vector<BUserField> userFields_;
  std::int32_t style_ = 0;
};

// True when the identifier is written as an integer: it holds only the ASCII
// digits 0 to 9 (the empty identifier included).
bool IsNumericIdentifier(const ustring& identifier);

// The destinations of a list, owned, in the order they were added; derived
// lists create their own destinations (NewDestination).
class BDestinationList {
 public:
  using const_iterator = std::vector<BDestination*>::const_iterator;

  explicit BDestinationList(BJobFile* job = nullptr) : job_(job) {}
  virtual ~BDestinationList();
  BDestinationList(const BDestinationList&) = delete;
  BDestinationList& operator=(const BDestinationList&) = delete;

  // Creates a destination for the list's job, registers it and returns it.
  virtual BDestination* NewDestination() = 0;

  std::size_t Count() const { return destinations_.size(); }
  bool empty() const { return destinations_.empty(); }
  BDestination& at(std::size_t i) const { return *destinations_.at(i); }
  const_iterator begin() const { return destinations_.begin(); }
  const_iterator end() const { return destinations_.end(); }
  // Takes ownership and appends.
  void Append(BDestination* destination);
  // Destroys every destination.
  void clear();
  // True when every destination is exported (also for an empty list).
  bool AllExported() const;

  BJobFile* Job() const { return job_; }
  void SetJob(BJobFile* job) { job_ = job; }

 protected:
  std::vector<BDestination*> destinations_;
  BJobFile* job_;
};
