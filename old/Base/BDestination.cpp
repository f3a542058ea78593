/*
 * Moves one destination to and from a key stream, and keeps the list that owns destinations.
 * WriteDestination writes every field under its key, picks an integer or text form for the
 * identifier, and adds the user-field block only when there are fields. ReadDestination reads the
 * same keys back and also accepts the older bleed and type-area forms, turning them into
 * four-sided values. The RC, NC and SC setters empty the matching name. BDestinationList holds raw
 * pointers, which it deletes in clear and in its destructor.
 */
#include "Base/BDestination.h"

#include <memory>
#include <utility>

using tsu::UKeyInStream;
using tsu::UKeyOutStream;
using tsu::UKeyStream;

namespace {

// Selects the key first and then reads into target, because read takes the value of whatever key
// is selected.
template <typename T>
void ReadField(UKeyInStream& in, std::uint16_t key, T& target) {
  in.select_key(key);
  in.read(target);
}

}  // namespace

BDestination::~BDestination() = default;

void BDestination::SetRC(const ustring& text) {
  rc_ = text;
  r1_.clear();
}

void BDestination::SetNC(const ustring& text) {
  nc_ = text;
  n1_.clear();
}

void BDestination::SetSC(const ustring& text) {
  sc_ = text;
  s1_.clear();
}

bool BDestination::HasBleed() const {
  return bleedLeft_ > 0 || bleedRight_ > 0 || bleedTop_ > 0 || bleedBottom_ > 0;
}

void BDestination::SetBleeds(double left, double right, double top, double bottom) {
  bleedLeft_ = left;
  bleedRight_ = right;
  bleedTop_ = top;
  bleedBottom_ = bottom;
}

void BDestination::SetTypeIndents(double left, double right, double top, double bottom) {
  indentLeft_ = left;
  indentRight_ = right;
  indentTop_ = top;
  indentBottom_ = bottom;
}

// Compares each char against '0' to '9', so any other byte, including every byte of a non-ASCII
// character, makes the result false; "12a", for example, is written as text.
bool IsNumericIdentifier(const ustring& identifier) {
  for (char c : identifier) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void BDestination::WriteDestination(UKeyOutStream& out) const {
  out.set_key(kCCKey).write(cc_);
  out.set_key(kRCKey).write(rc_);
  out.set_key(kR1Key).write(r1_);
  out.set_key(kNCKey).write(nc_);
  out.set_key(kN1Key).write(n1_);
  out.set_key(kSCKey).write(sc_);
  out.set_key(kS1Key).write(s1_);
  out.set_key(kStyleKey).write(style_);
  out.set_key(kColourNameKey).write(colourName_);
  out.set_key(kColumnsKey).write(columns_);
  out.set_key(kNamedSizeKey).write(namedSize_);
  out.set_key(kWidthKey).write(width_);
  out.set_key(kDepthKey).write(depth_);
  out.set_key(kExportedKey).write(exported_);
  out.set_key(kMediaLinkKey).write(mediaLinkKey_);
  out.set_key(kReadOnlyKey).write(readOnly_);
  out.set_key(kBleedLeftKey).write(bleedLeft_);
  out.set_key(kBleedRightKey).write(bleedRight_);
  out.set_key(kBleedTopKey).write(bleedTop_);
  out.set_key(kBleedBottomKey).write(bleedBottom_);
  out.set_key(kIndentLeftKey).write(indentLeft_);
  out.set_key(kIndentRightKey).write(indentRight_);
  out.set_key(kIndentTopKey).write(indentTop_);
  out.set_key(kIndentBottomKey).write(indentBottom_);
  // The key is set once and the value type is chosen afterwards, so the integer and text forms
  // share "ID".
  out.set_key(kIdentifierKey);
  if (IsNumericIdentifier(identifier_)) {
    out.write(static_cast<std::int32_t>(identifier_.to_int()));
  } else {
    out.write(identifier_);
  }
  // With no user fields the block is left out entirely rather than written empty.
  if (userFields_.empty()) return;
  out.begin_record(BUserField::kBlockKey);
  for (const BUserField& field : userFields_) {
    out.set_key(BUserField::kKeyKey).write(field.key);
    out.set_key(BUserField::kFormatKey).write(field.format);
    out.set_key(BUserField::kTitleKey).write(field.title);
    out.set_key(BUserField::kValueKey).write(field.value);
    out.set_key(BUserField::kReadOnlyKey).write(field.readOnly);
  }
  out.end();
}

void BDestination::ReadDestination(UKeyInStream& in) {
  // A field whose key is absent leaves its target unchanged, so the three names are emptied first;
  // this stops a record without them from keeping names from before.
  r1_.clear();
  n1_.clear();
  s1_.clear();
  ReadField(in, kCCKey, cc_);
  ReadField(in, kRCKey, rc_);
  ReadField(in, kR1Key, r1_);
  ReadField(in, kNCKey, nc_);
  ReadField(in, kN1Key, n1_);
  ReadField(in, kSCKey, sc_);
  ReadField(in, kS1Key, s1_);
  ReadField(in, kStyleKey, style_);
  ReadField(in, kColourNameKey, colourName_);
  ReadField(in, kColumnsKey, columns_);
  ReadField(in, kNamedSizeKey, namedSize_);
  ReadField(in, kWidthKey, width_);
  ReadField(in, kDepthKey, depth_);
  ReadField(in, kExportedKey, exported_);
  ReadField(in, kMediaLinkKey, mediaLinkKey_);
  ReadField(in, kReadOnlyKey, readOnly_);

  // Old form: with BX 3 and BY 5, right and left both become 3, and top and bottom both become 5.
  if (in.has_key(kBleedXKey)) {
    in.read(bleedRight_);
    ReadField(in, kBleedYKey, bleedTop_);
    bleedLeft_ = bleedRight_;
    bleedBottom_ = bleedTop_;
  } else {
    ReadField(in, kBleedRightKey, bleedRight_);
    ReadField(in, kBleedLeftKey, bleedLeft_);
    ReadField(in, kBleedTopKey, bleedTop_);
    ReadField(in, kBleedBottomKey, bleedBottom_);
  }

  // Old form: the indents are centred from the size read above, so width_ and depth_ must already
  // be read. Width 100 with type width 90 gives indents of 5 left and 5 right.
  if (in.has_key(kTypeWidthKey)) {
    double typeWidth = 0;
    double typeDepth = 0;
    in.read(typeWidth);
    ReadField(in, kTypeDepthKey, typeDepth);
    indentLeft_ = indentRight_ = (width_ - typeWidth) / 2;
    indentTop_ = indentBottom_ = (depth_ - typeDepth) / 2;
  } else {
    ReadField(in, kIndentRightKey, indentRight_);
    ReadField(in, kIndentLeftKey, indentLeft_);
    ReadField(in, kIndentTopKey, indentTop_);
    ReadField(in, kIndentBottomKey, indentBottom_);
  }

  // An integer identifier becomes its decimal text; anything else is taken
  // as text.
  in.select_key(kIdentifierKey);
  // A selected type of 0 empties the identifier; any type other than the two integer kinds is read
  // as text.
  std::uint8_t type = in.selected_type();
  if (type == UKeyStream::kInt) {
    std::int32_t number = 0;
    in.read(number);
    identifier_ = ustring("%0").arg(number);
  } else if (type == UKeyStream::kUnsigned) {
    std::uint32_t number = 0;
    in.read(number);
    identifier_ = ustring("%0").arg(number);
  } else if (type != 0) {
    in.read(identifier_);
  } else {
    identifier_.clear();
  }

  // Fields are appended to those already held; an item whose key is empty or reserved is skipped
  // before its other fields are read.
  if (in.has_key(BUserField::kBlockKey)) {
    in.begin_record(BUserField::kBlockKey);
    while (in.next()) {
      ustring key;
      ReadField(in, BUserField::kKeyKey, key);
      if (key.empty() || key == kReservedUserField) continue;
      BUserField field;
      field.key = std::move(key);
      ReadField(in, BUserField::kFormatKey, field.format);
      ReadField(in, BUserField::kTitleKey, field.title);
      ReadField(in, BUserField::kValueKey, field.value);
      ReadField(in, BUserField::kReadOnlyKey, field.readOnly);
      userFields_.push_back(std::move(field));
    }
    in.end();
  }
}

// ---- BDestinationList ----------------------------------------------------------

BDestinationList::~BDestinationList() { clear(); }

// Deletes each owned destination before emptying the vector, so no pointer outlives its object.
void BDestinationList::clear() {
  for (BDestination* d : destinations_) delete d;
  destinations_.clear();
}

// The unique_ptr deletes the destination if push_back throws; ownership passes to the vector only
// once it holds the pointer.
void BDestinationList::Append(BDestination* destination) {
  std::unique_ptr<BDestination> owned(destination);
  destinations_.push_back(owned.get());
  owned.release();
}

// Stops at the first destination that is not marked exported.
bool BDestinationList::AllExported() const {
  for (const BDestination* d : destinations_) {
    if (!d->Exported()) return false;
  }
  return true;
}
