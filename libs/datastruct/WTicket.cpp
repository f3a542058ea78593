// Ticket checks, the ticket and destination wrappers, user fields and boxes.
#include "datastruct/WTicket.h"

#include <set>
#include <stdexcept>
#include <string_view>

#include "datastruct/WCheckProfile.h"
#include "utils/Log.h"

namespace tsd {

namespace {

// ---- the field tables ----------------------------------------------------------

enum class Kind { kText, kMessage, kBool, kNumber };

// How many entries a field may hold. CountBreaksRule applies the rule to the field's total count
// after HasKind has checked entry 0.
enum class Entries {
  kAny,        // no count rule
  kOne,        // exactly 1
  kFour,       // exactly 4
  kOneOrTwo,   // at most 2 (0 already fails the kind test)
  kOneOrMore,  // no count rule of its own: every entry is judged
};

// One row of a table: the field name, the kind entry 0 must have, the count rule, and the texts
// thrown when either test fails. wrongCount is only read for rules that can fail on count, so it
// is nullptr for kAny and kOneOrMore.
struct FieldRule {
  std::string_view name;
  Kind kind;
  Entries entries;
  const char* wrongKind;
  const char* wrongCount;
};

// Rules for the ticket's own fields. Any name that is neither here nor in kTicketFreeFields makes
// CheckTicket throw "unexpected field".
constexpr FieldRule kTicketRules[] = {
    {"identifier", Kind::kText, Entries::kOne, "identifier has wrong type",
     "there should be only 1 identifier"},
    {"operator", Kind::kText, Entries::kOne, "operator has wrong type",
     "there should be only 1 operator"},
    {"local", Kind::kText, Entries::kAny, "local has wrong type", nullptr},
    {"qcs", Kind::kMessage, Entries::kOne, "qcs has wrong type", "there should be only 1 qcs"},
    {"style", Kind::kText, Entries::kOne, "style has wrong type", "there should be only 1 style"},
    {"destinations", Kind::kMessage, Entries::kOneOrMore, "destinations has wrong type", nullptr},
    {"active", Kind::kBool, Entries::kOne, "active field has wrong type",
     "there should be only 1 active field"},
    {"groupingDisabled", Kind::kBool, Entries::kOne, "groupingDisabled field has wrong type",
     "there should be only 1 groupingDisabled field"},
};

// Fields a ticket may carry in any form.
constexpr std::string_view kTicketFreeFields[] = {"previous_report", "plugin_report",
                                                  "bookingMatched"};

// Rules for every field a destination may hold. Nothing here is required; a field is judged only
// when present, so an empty destination passes.
constexpr FieldRule kDestinationRules[] = {
    {"identifier", Kind::kText, Entries::kOne, "identifier has wrong type",
     "there should be only 1 identifier"},
    {"mlkey", Kind::kText, Entries::kOne, "medialink key has wrong type",
     "there should be only 1 medialink key"},
    {"country", Kind::kText, Entries::kOneOrTwo, "country has wrong type",
     "country field has too many entries"},
    {"publication", Kind::kText, Entries::kOneOrTwo, "publication has wrong type",
     "publication field has too many entries"},
    {"publisher", Kind::kText, Entries::kOneOrTwo, "publisher has wrong type",
     "publisher field has too many entries"},
    {"section", Kind::kText, Entries::kOneOrTwo, "section has wrong type",
     "section field has too many entries"},
    {"style", Kind::kText, Entries::kOne, "style has wrong type",
     "there should be only 1 style field"},
    {"qcs", Kind::kMessage, Entries::kAny, "qcs has wrong type", nullptr},
    {"printerMarkSize", Kind::kNumber, Entries::kOne, "printerMarkSize has wrong type",
     "there should be only 1 printerMarkSize field"},
    {"printerMarkOffset", Kind::kNumber, Entries::kOne, "printerMarkOffset has wrong type",
     "there should be only 1 printerMarkOffset field"},
    {"width", Kind::kNumber, Entries::kOne, "width has wrong type",
     "there should be only 1 width field"},
    {"depth", Kind::kNumber, Entries::kOne, "depth has wrong type",
     "there should be only 1 depth field"},
    {"columns", Kind::kNumber, Entries::kOne, "columns has wrong type",
     "there should be only 1 columns field"},
    {"colourName", Kind::kText, Entries::kOne, "colourName has wrong type",
     "there should be only 1 colourName field"},
    {"colourMakeup", Kind::kNumber, Entries::kFour, "colourMakeup has wrong type",
     "there should be 4 colourMakeup field"},
    {"namedSize", Kind::kText, Entries::kOne, "namedSize has wrong type",
     "there should be only 1 namedSize field"},
    {"requires2DPSFiles", Kind::kBool, Entries::kOne, "requires2DPSFiles has wrong type",
     "there should be only 1 requires2DPSFiles field"},
    {"bleed", Kind::kNumber, Entries::kFour, "bleed has wrong type",
     "there should be exactly 4 bleed fields"},
    {"typeIndent", Kind::kNumber, Entries::kFour, "typeIndent has wrong type",
     "there should be exactly 4 typeIndent fields"},
    {"exported", Kind::kBool, Entries::kOne, "exported has wrong type",
     "there should be exactly 1 exported fields"},
    {"ro", Kind::kBool, Entries::kOne, "ro has wrong type", "there should be exactly 1 ro fields"},
    {"userFields", Kind::kMessage, Entries::kOne, "userFields has wrong type",
     "there should be only 1 userFields"},
};

// Only entry 0 is tested, so later entries of a field may be of another kind. A number may be
// stored as int, int64 or double.
bool HasKind(const umessage& m, std::string_view name, Kind kind) {
  switch (kind) {
    case Kind::kText:
      return m.has(name, umessage::type_string, 0);
    case Kind::kMessage:
      return m.has(name, umessage::type_message, 0);
    case Kind::kBool:
      return m.has(name, umessage::type_bool, 0);
    case Kind::kNumber:
      return m.has(name, umessage::type_int, 0) || m.has(name, umessage::type_int64, 0) ||
             m.has(name, umessage::type_double, 0);
  }
  // Reached only for a Kind value outside the enumerators.
  return false;
}

// True when n breaks the rule. For example, three "country" entries give 3 > 2 and fail, while two
// pass.
bool CountBreaksRule(std::size_t n, Entries entries) {
  switch (entries) {
    case Entries::kOne:
      return n != 1;
    case Entries::kFour:
      return n != 4;
    case Entries::kOneOrTwo:
      return n > 2;
    case Entries::kAny:
    case Entries::kOneOrMore:
      return false;
  }
  return false;
}

// Linear search by exact name; the first matching row wins.
template <std::size_t N>
const FieldRule* FindRule(const FieldRule (&rules)[N], std::string_view name) {
  for (const FieldRule& rule : rules) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

// Kind and count of one field; throws the rule's text on a failure.
void CheckField(const umessage& m, const ustring& name, const FieldRule& rule) {
  // The kind test runs first, so a field with no entries fails here with wrongKind before its
  // count is read.
  if (!HasKind(m, name, rule.kind)) throw std::runtime_error(rule.wrongKind);
  std::size_t n = 0;
  // n stays 0 if count leaves it unchanged.
  m.count(name, n);
  if (CountBreaksRule(n, rule.entries)) throw std::runtime_error(rule.wrongCount);
}

// The checks' log lines keep the locations the support tools know them by.
void LogInvalid(int line, const char* function, const char* reason) {
  if (!tsu::ProcessLogger::IsEnabled(tsu::kLogError)) return;
  tsu::LogStatement<tsu::ProcessLogger>(tsu::TheLogger(), tsu::kLogError, "WTicket.cpp", line,
                                        function)
          .record()
      << "invalid tickets : " << reason;
}

// Walks the destination's own field names; the first unknown or malformed field throws and ends
// the walk.
void CheckDestination(const umessage& d) {
  for (const ustring& name : d.names()) {
    const FieldRule* rule = FindRule(kDestinationRules, name);
    if (!rule) throw std::runtime_error(std::string("unexpected field: ") + std::string(name));
    CheckField(d, name, *rule);
    // CheckField has already proved that entry 0 is a message, so the lookup below finds it and
    // fields is not null. Each user field must hold a message; its contents are not checked.
    if (name == "userFields") {
      umessage::ptr fields;
      d.find(name, 0, fields);
      for (const ustring& field : fields->names()) {
        if (!fields->has(field, umessage::type_message, 0))
          throw std::runtime_error("userField has wrong type");
      }
    }
  }
}

void CheckTicket(const umessage& t) {
  for (const ustring& name : t.names()) {
    bool free = false;
    // Free fields skip every test, whatever their kind or count.
    for (std::string_view f : kTicketFreeFields) free = free || name == f;
    if (free) continue;
    const FieldRule* rule = FindRule(kTicketRules, name);
    if (!rule) throw std::runtime_error(std::string("unexpected field: ") + std::string(name));
    CheckField(t, name, *rule);
    if (name != "destinations") continue;
    // Identifiers already seen among this ticket's destinations; a repeat throws.
    std::set<ustring> seen;
    for (std::size_t i = 0;; ++i) {
      umessage::ptr destination;
      // Stops at the first entry that is missing or not a message.
      if (!t.find(name, i, destination) || !destination) break;
      // The duplicate test runs before the destination's own check, so a repeated identifier is
      // reported even when that destination is malformed too.
      if (!seen.insert(destination->get_string("identifier")).second)
        throw std::runtime_error("duplicate destination identifier");
      // DestinationIsWellFormed logs its own reason first. A bad destination therefore produces
      // two ERROR lines: its reason, then "invalid destination".
      if (!DestinationIsWellFormed(destination)) throw std::runtime_error("invalid destination");
    }
  }
}

// Entry i of a message field. out starts null, so a null m gives a null pointer.
umessage::ptr EntryMessage(const umessage* m, std::string_view name, std::size_t i = 0) {
  umessage::ptr out;
  if (m) m->find(name, i, out);
  return out;
}

}  // namespace

// Every error thrown by the walk is caught here, logged once with its text, and turned into false.
bool TicketIsWellFormed(const std::shared_ptr<const umessage>& ticket) {
  if (!ticket || ticket->empty()) return false;
  try {
    CheckTicket(*ticket);
    return true;
  } catch (const std::exception& e) {
    LogInvalid(375, "TicketIsWellFormed", e.what());
  }
  return false;
}

// Only a null pointer is refused up front; an empty destination passes the walk, since it has no
// fields to judge.
bool DestinationIsWellFormed(const std::shared_ptr<const umessage>& destination) {
  if (!destination) return false;
  try {
    CheckDestination(*destination);
    return true;
  } catch (const std::exception& e) {
    LogInvalid(240, "DestinationIsWellFormed", e.what());
  }
  return false;
}

// ---- user fields -----------------------------------------------------------------

WUserField WUserField::Make(const ustring& value, bool readOnly) {
  // Stores "value" and "ro". Even an empty value gives a non-empty message, so the result is never
  // IsEmpty.
  auto m = std::make_shared<umessage>();
  m->add("value", value);
  m->add("ro", readOnly);
  return WUserField(std::move(m));
}

// ---- WDestination ------------------------------------------------------------------

ustring WDestination::Identifier() const {
  return destination_ ? destination_->get_string("identifier") : ustring();
}

ustring WDestination::MediaLinkKey() const {
  return destination_ ? destination_->get_string("mlkey") : ustring();
}

double WDestination::Width() const { return destination_ ? destination_->get_double("width") : 0; }

double WDestination::Depth() const { return destination_ ? destination_->get_double("depth") : 0; }

// An index outside 0..3 gives 0 without reading the message.
double WDestination::Bleed(int i) const {
  return destination_ && i >= 0 && i < 4 ? destination_->get_double("bleed", i) : 0;
}

double WDestination::TypeIndent(int i) const {
  return destination_ && i >= 0 && i < 4 ? destination_->get_double("typeIndent", i) : 0;
}

// Any non-zero side counts, negative ones included.
bool WDestination::HasBleed() const {
  for (int i = 0; i < 4; ++i) {
    if (Bleed(i) != 0) return true;
  }
  return false;
}

WCheckProfile WDestination::Profile() const {
  return WCheckProfile(EntryMessage(destination_.get(), "qcs"));
}

// Names whose entry 0 is not a message are skipped. With no "userFields" message, the list is
// empty.
std::vector<ustring> WDestination::UserFieldNames() const {
  std::vector<ustring> names;
  umessage::ptr fields = EntryMessage(destination_.get(), "userFields");
  if (!fields) return names;
  for (const auto& [name, values] : fields->entries()) {
    if (fields->has(name, umessage::type_message, 0)) names.push_back(name);
  }
  return names;
}

WUserField WDestination::UserField(const ustring& name) const {
  // The name is looked up as it is, not as a path, so a name holding path
  // syntax ("[1]") cannot reach another field.
  return WUserField(EntryMessage(EntryMessage(destination_.get(), "userFields").get(), name));
}

// ---- WTicketT ------------------------------------------------------------------------

template <typename Ptr>
bool WTicketT<Ptr>::IsWellFormed() const {
  return TicketIsWellFormed(ticket_);
}

template <typename Ptr>
std::size_t WTicketT<Ptr>::DestinationCount() const {
  // n starts at 0, so a null ticket or an absent field gives 0.
  std::size_t n = 0;
  if (ticket_) ticket_->count("destinations", n);
  return n;
}

template <typename Ptr>
WDestination WTicketT<Ptr>::Destination(std::size_t i) const {
  // An index past the end gives a null view, and every read on that view returns its default.
  return WDestination(EntryMessage(ticket_.get(), "destinations", i));
}

template <typename Ptr>
WCheckProfile WTicketT<Ptr>::Profile() const {
  return WCheckProfile(EntryMessage(ticket_.get(), "qcs"));
}

template <typename Ptr>
std::vector<ustring> WTicketT<Ptr>::UserFieldNames(std::size_t i) const {
  return Destination(i).UserFieldNames();
}

template <typename Ptr>
WUserField WTicketT<Ptr>::UserField(std::size_t i, const ustring& name) const {
  return Destination(i).UserField(name);
}

// ---- writable tickets ------------------------------------------------------------------

namespace ticket_detail {

void SetUserField(const std::shared_ptr<umessage>& ticket, std::size_t i, const ustring& name,
                  const WUserField& field) {
  // A destination index past the end changes nothing.
  umessage::ptr d = EntryMessage(ticket.get(), "destinations", i);
  if (!d) return;
  umessage::ptr fields = EntryMessage(d.get(), "userFields");
  if (!fields) {
    // A "userFields" entry of another kind would refuse the new message.
    d->erase("userFields");
    fields = std::make_shared<umessage>();
    d->add("userFields", fields);
  }
  // Any old entry goes first, so the name ends up with at most one message.
  fields->erase(name);
  // The IsEmpty test also keeps a null field from being dereferenced. The stored message is a
  // copy, so later changes to the caller's field do not reach the ticket.
  if (!field.IsEmpty() && !field.Value().empty())
    fields->add(name, std::make_shared<umessage>(*field.Message()));
}

void SetMediaLinkKey(const std::shared_ptr<umessage>& ticket, std::size_t i, const ustring& key) {
  umessage::ptr d = EntryMessage(ticket.get(), "destinations", i);
  if (!d) return;
  // Erasing before adding leaves at most one "mlkey" entry, which the destination table's kOne
  // rule needs.
  d->erase("mlkey");
  if (!key.empty()) d->add("mlkey", key);
}

// Example: given and "mlkey" are empty, and "TsId" exists with an empty value. The key stays
// empty, because "0pId" is consulted only when "TsId" has no message at all. "mlkey" is then
// removed and no field is marked.
void AssignMediaLinkKeys(const std::shared_ptr<umessage>& ticket, const ustring& given) {
  // A read-only view over the same message. Writes made below through ticket are visible to the
  // later reads of d.
  WTicket t(ticket);
  const std::size_t count = t.DestinationCount();
  for (std::size_t i = 0; i < count; ++i) {
    WDestination d = t.Destination(i);
    ustring key = given;
    if (key.empty()) key = d.MediaLinkKey();
    if (key.empty()) {
      WUserField tsId = d.UserField("TsId");
      if (tsId.Message())
        key = tsId.Value();
      else if (WUserField opId = d.UserField("0pId"); opId.Message())
        key = opId.Value();
    }
    SetMediaLinkKey(ticket, i, key);
    if (key.empty()) continue;
    // The names are copied into a vector first, so rewriting each field through SetUserField does
    // not disturb this loop.
    for (const ustring& name : d.UserFieldNames()) {
      WUserField field = d.UserField(name);
      if (field.IsEmpty() || field.Value().empty()) continue;
      // The copy has its "ro" erased before the new one is added, so it holds exactly one "ro"
      // entry, set to true.
      auto marked = std::make_shared<umessage>(*field.Message());
      marked->erase("ro");
      marked->add("ro", true);
      SetUserField(ticket, i, name, WUserField(std::move(marked)));
    }
  }
}

}  // namespace ticket_detail

// These emit the non-template members for both pointer kinds. The header's extern declarations
// keep other files from instantiating them again; the writable member templates stay inline in the
// header.
template class WTicketT<std::shared_ptr<const umessage>>;
template class WTicketT<std::shared_ptr<umessage>>;

// ---- boxes --------------------------------------------------------------------------------

TicketBoxes GetTicketBoxes(const std::shared_ptr<const umessage>& ticket) {
  TicketBoxes boxes;
  WTicket t(ticket);
  const std::size_t count = t.DestinationCount();
  for (std::size_t i = 0; i < count; ++i) {
    WDestination d = t.Destination(i);
    const double w = d.Width();
    const double h = d.Depth();
    // Each trim rectangle is centred on (0, 0). For example, width 200 and depth 100 give x =
    // -100, y = -50.
    const double x = -w / 2;
    const double y = -h / 2;

    tsu::Rect2D trim;
    tsu::Set(trim, x, y, w, h);
    // The first destination's rectangle starts the box; each later one is intersected with it.
    boxes.trimBox =
        tsu::Snap(tsu::IsNull(boxes.trimBox) ? trim : tsu::Intersect(boxes.trimBox, trim));

    if (d.HasBleed()) {
      tsu::Rect2D bleed;
      // Bleed(0) and Bleed(2) widen the box left and right; Bleed(3) and Bleed(1) widen it below
      // and above. With the trim box above and 3 on every side, the result is (-103, -53, 206,
      // 106).
      tsu::Set(bleed, x - d.Bleed(0), y - d.Bleed(3), w + d.Bleed(0) + d.Bleed(2),
               h + d.Bleed(3) + d.Bleed(1));
      boxes.bleedBox =
          tsu::Snap(tsu::IsNull(boxes.bleedBox) ? bleed : tsu::Union(boxes.bleedBox, bleed));
    }

    if (d.TypeIndent(0) != 0 || d.TypeIndent(3) != 0 || d.TypeIndent(2) != 0 ||
        d.TypeIndent(1) != 0) {
      tsu::Rect2D type;
      // Indents shrink the trim rectangle from each side. With 10 on every side, (-100, -50, 200,
      // 100) becomes (-90, -40, 180, 80).
      tsu::Set(type, x + d.TypeIndent(0), y + d.TypeIndent(3),
               w - d.TypeIndent(0) - d.TypeIndent(2), h - d.TypeIndent(3) - d.TypeIndent(1));
      boxes.typeArea =
          tsu::Snap(tsu::IsNull(boxes.typeArea) ? type : tsu::Intersect(boxes.typeArea, type));
    }
  }
  // Without any bleed the bleed box is the trim box. With no destinations, all three boxes stay
  // NullRect.
  if (tsu::IsNull(boxes.bleedBox)) boxes.bleedBox = boxes.trimBox;
  return boxes;
}

// The const pointer shares the same message, so nothing is copied.
TicketBoxes GetTicketBoxes(const umessage::ptr& ticket) {
  return GetTicketBoxes(std::shared_ptr<const umessage>(ticket));
}

// Each of these single-box helpers computes all three boxes and returns one of them.
tsu::Rect2D GetTicketTrimBox(const std::shared_ptr<const umessage>& ticket) {
  return GetTicketBoxes(ticket).trimBox;
}

tsu::Rect2D GetTicketBleedBox(const std::shared_ptr<const umessage>& ticket) {
  return GetTicketBoxes(ticket).bleedBox;
}

tsu::Rect2D GetTicketTypeArea(const std::shared_ptr<const umessage>& ticket) {
  return GetTicketBoxes(ticket).typeArea;
}

}  // namespace tsd
