#include "Base/JobDescription.h"

#include <sstream>
#include <stdexcept>

#include "datastruct/CheckDefinitions.h"
#include "utils/Geometry2D.h"

namespace {

// ---- reading a description ---------------------------------------------------------
//
// Each reader takes one key of one message; `where` names the message for
// the error text ("" for the job, "groups[0]/destinations[1]/" below it).

[[noreturn]] void Wrong(const std::string& where, std::string_view key, const char* expected) {
  throw std::invalid_argument("\"" + where + std::string(key) + "\": " + expected + " expected");
}

// The key's one value of one of the accepted types; null when the key is
// absent.
const umessage_details::dyn_array* Single(const umessage& m, const std::string& where,
                                          std::string_view key, const char* expected,
                                          std::initializer_list<std::int32_t> types) {
  const umessage_details::dyn_array* a = m.array(key);
  if (!a) return nullptr;
  bool typed = false;
  for (std::int32_t t : types) typed = typed || a->type() == t;
  if (!typed || a->size() != 1 || a->is_array) Wrong(where, key, expected);
  return a;
}

bool Text(const umessage& m, const std::string& where, std::string_view key, ustring& out) {
  if (!Single(m, where, key, "a text", {umessage::type_string})) return false;
  m.find(key, 0, out);
  return true;
}

bool Int(const umessage& m, const std::string& where, std::string_view key, std::int32_t& out) {
  if (!Single(m, where, key, "an integer", {umessage::type_int, umessage::type_int64}))
    return false;
  m.find(key, 0, out);
  return true;
}

bool Number(const umessage& m, const std::string& where, std::string_view key, double& out) {
  if (!Single(m, where, key, "a number",
              {umessage::type_double, umessage::type_int, umessage::type_int64}))
    return false;
  m.find(key, 0, out);
  return true;
}

bool Bool(const umessage& m, const std::string& where, std::string_view key, bool& out) {
  if (!Single(m, where, key, "true or false", {umessage::type_bool})) return false;
  m.find(key, 0, out);
  return true;
}

// [x, y, width, height]; the null rectangle when absent.
tsu::Rect2D Rect(const umessage& m, std::string_view key) {
  const umessage_details::dyn_array* a = m.array(key);
  if (!a) return tsu::NullRect;
  std::int32_t t = a->type();
  if ((t != umessage::type_double && t != umessage::type_int && t != umessage::type_int64) ||
      a->size() != 4) {
    Wrong("", key, "[x, y, width, height]");
  }
  double v[4];
  for (std::size_t i = 0; i < 4; ++i) m.find(key, i, v[i]);
  tsu::Rect2D r;
  tsu::Set(r, v[0], v[1], v[2], v[3]);
  return r;
}

// The messages of a list key, in order; empty when the key is absent.
std::vector<umessage::ptr> List(const umessage& m, const std::string& where, std::string_view key) {
  std::vector<umessage::ptr> items;
  const umessage_details::dyn_array* a = m.array(key);
  if (!a) return items;
  if (a->type() != umessage::type_message) Wrong(where, key, "a list of objects");
  items.resize(a->size());
  for (std::size_t i = 0; i < items.size(); ++i) m.find(key, i, items[i]);
  return items;
}

std::string Item(const std::string& where, std::string_view key, std::size_t i) {
  return where + std::string(key) + "[" + std::to_string(i) + "]/";
}

void ReadUserField(const umessage& m, const std::string& where, BUserField& field) {
  Text(m, where, "key", field.key);
  Text(m, where, "format", field.format);
  Text(m, where, "title", field.title);
  Text(m, where, "value", field.value);
  Bool(m, where, "readOnly", field.readOnly);
}

void ReadDestination(const umessage& m, const std::string& where, BDestination& d) {
  ustring text;
  std::int32_t n = 0;
  double v = 0;
  bool on = false;
  if (Text(m, where, "identifier", text)) d.SetIdentifier(text);
  if (Int(m, where, "columns", n)) d.SetColumns(n);
  if (Int(m, where, "style", n)) d.SetStyle(n);
  if (Number(m, where, "width", v)) d.SetWidth(v);
  if (Number(m, where, "depth", v)) d.SetDepth(v);
  double bleed[4] = {d.BleedLeft(), d.BleedRight(), d.BleedTop(), d.BleedBottom()};
  Number(m, where, "bleedLeft", bleed[0]);
  Number(m, where, "bleedRight", bleed[1]);
  Number(m, where, "bleedTop", bleed[2]);
  Number(m, where, "bleedBottom", bleed[3]);
  d.SetBleeds(bleed[0], bleed[1], bleed[2], bleed[3]);
  double indent[4] = {d.TypeIndentLeft(), d.TypeIndentRight(), d.TypeIndentTop(),
                      d.TypeIndentBottom()};
  Number(m, where, "typeIndentLeft", indent[0]);
  Number(m, where, "typeIndentRight", indent[1]);
  Number(m, where, "typeIndentTop", indent[2]);
  Number(m, where, "typeIndentBottom", indent[3]);
  d.SetTypeIndents(indent[0], indent[1], indent[2], indent[3]);
  if (Text(m, where, "CC", text)) d.SetCC(text);
  // The codes first: setting a code empties the name that belongs to it.
  if (Text(m, where, "RC", text)) d.SetRC(text);
  if (Text(m, where, "NC", text)) d.SetNC(text);
  if (Text(m, where, "SC", text)) d.SetSC(text);
  if (Text(m, where, "R1", text)) d.SetR1(text);
  if (Text(m, where, "N1", text)) d.SetN1(text);
  if (Text(m, where, "S1", text)) d.SetS1(text);
  if (Text(m, where, "namedSize", text)) d.SetNamedSize(text);
  if (Text(m, where, "colourName", text)) d.SetColourName(text);
  if (Text(m, where, "mlkey", text)) d.SetMediaLinkKey(text);
  if (Bool(m, where, "exported", on)) d.SetExported(on);
  if (Bool(m, where, "readOnly", on)) d.SetReadOnly(on);
  std::vector<umessage::ptr> fields = List(m, where, "userFields");
  for (std::size_t i = 0; i < fields.size(); ++i) {
    BUserField field;
    ReadUserField(*fields[i], Item(where, "userFields", i), field);
    d.UserFields().push_back(std::move(field));
  }
}

void ReadGroup(const umessage& m, const std::string& where, BGroup& group) {
  bool on = false;
  if (Bool(m, where, "selected", on)) group.SetSelected(on);
  if (Bool(m, where, "gd", on)) group.SetSecondFlag(on);
  std::vector<umessage::ptr> destinations = List(m, where, "destinations");
  for (std::size_t i = 0; i < destinations.size(); ++i) {
    ReadDestination(*destinations[i], Item(where, "destinations", i), *group.NewDestination());
  }
  group.RecomputeSize();
}

void ReadAbsoluteRanges(const umessage& m, const std::string& where, std::string_view key,
                        BPageRangeAbsoluteList& list) {
  std::vector<umessage::ptr> ranges = List(m, where, key);
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    std::string at = Item(where, key, i);
    std::int32_t first = 0, count = 0;
    Int(*ranges[i], at, "first", first);
    Int(*ranges[i], at, "count", count);
    auto range = std::make_unique<BPageRange>(ustring(), first, count, BPageRange::kAbsolute);
    range->SetPosition(first);
    list.Append(range.release());
  }
}

// ---- describing a job ---------------------------------------------------------------

void AddRect(umessage& m, std::string_view key, const tsu::Rect2D& r) {
  if (tsu::IsNull(r)) return;
  m.add_array(key, r.origin.x);
  m.add_array(key, r.origin.y);
  m.add_array(key, r.size.width);
  m.add_array(key, r.size.height);
}

umessage DescribeUserField(const BUserField& field) {
  umessage m;
  m.add("key", field.key);
  m.add("format", field.format);
  m.add("title", field.title);
  m.add("value", field.value);
  m.add("readOnly", field.readOnly);
  return m;
}

umessage DescribeDestination(const BDestination& d) {
  umessage m;
  m.add("identifier", d.Identifier());
  m.add("columns", d.Columns());
  m.add("style", d.Style());
  m.add("width", d.Width());
  m.add("depth", d.Depth());
  m.add("bleedLeft", d.BleedLeft());
  m.add("bleedRight", d.BleedRight());
  m.add("bleedTop", d.BleedTop());
  m.add("bleedBottom", d.BleedBottom());
  m.add("typeIndentLeft", d.TypeIndentLeft());
  m.add("typeIndentRight", d.TypeIndentRight());
  m.add("typeIndentTop", d.TypeIndentTop());
  m.add("typeIndentBottom", d.TypeIndentBottom());
  m.add("CC", d.CC());
  m.add("RC", d.RC());
  m.add("R1", d.R1());
  m.add("NC", d.NC());
  m.add("N1", d.N1());
  m.add("SC", d.SC());
  m.add("S1", d.S1());
  m.add("namedSize", d.NamedSize());
  m.add("colourName", d.ColourName());
  m.add("mlkey", d.MediaLinkKey());
  m.add("exported", d.Exported());
  m.add("readOnly", d.ReadOnly());
  for (const BUserField& field : d.UserFields()) {
    m.add_array("userFields", DescribeUserField(field));
  }
  return m;
}

umessage DescribeGroup(const BGroup& group) {
  umessage m;
  m.add("selected", group.Selected());
  m.add("gd", group.SecondFlag());
  for (const BDestination* d : group) m.add_array("destinations", DescribeDestination(*d));
  return m;
}

umessage DescribeAbsoluteRange(const BPageRange& range) {
  umessage m;
  m.add("first", range.FirstPage());
  m.add("count", range.PageCount());
  return m;
}

}  // namespace

void JobFromDescription(const umessage& d, BJobFile& job) {
  const std::string top;
  ustring text;
  std::int32_t n = 0;
  double v = 0;
  bool on = false;
  if (Text(d, top, "jobId", text)) job.setJobId(text);
  if (Int(d, top, "jobStyle", n)) job.setJobStyle(n);
  if (Text(d, top, "documentName", text)) job.setDocumentName(text);
  if (Text(d, top, "sn", text)) job.setSn(text);
  if (Text(d, top, "ln", text)) job.setLn(text);
  if (Int(d, top, "np", n)) job.setNp(n);
  if (Int(d, top, "cp", n)) job.setCp(n);
  if (Int(d, top, "lc", n)) job.setLc(n);
  if (Number(d, top, "bleedH", v)) job.setBleedH(v);
  if (Number(d, top, "bleedV", v)) job.setBleedV(v);
  if (Number(d, top, "trimWidth", v)) job.setTrimWidth(v);
  if (Number(d, top, "trimDepth", v)) job.setTrimDepth(v);
  if (Bool(d, top, "se", on)) job.setSe(on);
  if (Bool(d, top, "cz", on)) job.setCz(on);
  if (Text(d, top, "tf", text)) job.setTf(text);
  if (Text(d, top, "fs", text)) job.setFs(text);
  if (Text(d, top, "pd", text)) job.setPd(text);
  if (Text(d, top, "pi", text)) job.setPi(text);
  job.setBleedBox(Rect(d, "bleedBox"));
  job.setTrimBox(Rect(d, "trimBox"));
  job.setTypeArea(Rect(d, "typeArea"));

  std::vector<umessage::ptr> groups = List(d, top, "groups");
  for (std::size_t i = 0; i < groups.size(); ++i) {
    ReadGroup(*groups[i], Item(top, "groups", i), *job.groups().NewGroup());
  }

  std::vector<umessage::ptr> ranges = List(d, top, "pageRanges");
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    std::string at = Item(top, "pageRanges", i);
    auto range = std::make_unique<BPageRange>();
    ustring source;
    std::int32_t first = 0, count = 0, kind = BPageRange::kSequence;
    Text(*ranges[i], at, "source", source);
    Int(*ranges[i], at, "first", first);
    Int(*ranges[i], at, "count", count);
    Int(*ranges[i], at, "kind", kind);
    range->SetSource(source);
    range->SetFirstPage(first);
    range->SetPageCount(count);
    range->SetKind(kind);
    range->SetPosition(static_cast<std::int32_t>(1 + job.pageRanges().TotalPageCount()));
    job.pageRanges().Append(range.release());
  }

  ReadAbsoluteRanges(d, top, "absolutePageRanges", job.absolutePageRanges());

  std::vector<umessage::ptr> exported = List(d, top, "exportedDestinations");
  for (std::size_t i = 0; i < exported.size(); ++i) {
    std::string at = Item(top, "exportedDestinations", i);
    auto entry = std::make_unique<BExportedDestination>();
    std::int32_t id = 0;
    Int(*exported[i], at, "id", id);
    entry->SetIdentifier(id);
    ReadAbsoluteRanges(*exported[i], at, "pages", entry->Pages());
    job.exportedDestinations().Insert(entry.release());
  }
}

JobDescriptionMessages DescriptionMessages(const umessage& description) {
  JobDescriptionMessages result;
  for (const char* key : {"definitions", "checkSettings"}) {
    if (!description.has(key)) continue;
    if (!Single(description, "", key, "an object", {umessage::type_message})) continue;
    umessage::ptr message;
    description.find(key, 0, message);
    (std::string_view(key) == "definitions" ? result.definitions : result.checkSettings) = message;
  }
  return result;
}

std::string JobStreamFromDescription(const umessage& description, std::int32_t flags) {
  JobDescriptionMessages messages = DescriptionMessages(description);
  BJobFile job;
  JobFromDescription(description, job);
  std::ostringstream out(std::ios::out | std::ios::binary);
  job.Serialise(out, flags, messages.definitions.get(), messages.checkSettings.get());
  return out.str();
}

umessage DescribeJob(const BJobFile& job) {
  umessage m;
  m.add("jobId", job.jobId());
  m.add("jobStyle", job.jobStyle());
  m.add("documentName", job.documentName());
  m.add("sn", job.sn());
  m.add("ln", job.ln());
  m.add("np", job.np());
  m.add("cp", job.cp());
  m.add("lc", job.lc());
  m.add("bleedH", job.bleedH());
  m.add("bleedV", job.bleedV());
  m.add("trimWidth", job.trimWidth());
  m.add("trimDepth", job.trimDepth());
  m.add("se", job.se());
  m.add("cz", job.cz());
  m.add("tf", job.tf());
  m.add("fs", job.fs());
  m.add("pd", job.pd());
  m.add("pi", job.pi());
  AddRect(m, "bleedBox", job.bleedBox());
  AddRect(m, "trimBox", job.trimBox());
  AddRect(m, "typeArea", job.typeArea());
  for (const BGroup* group : job.groups()) m.add_array("groups", DescribeGroup(*group));
  for (const BPageRange* range : job.pageRanges()) {
    umessage r;
    r.add("source", range->Source());
    r.add("first", range->FirstPage());
    r.add("count", range->PageCount());
    r.add("kind", range->Kind());
    m.add_array("pageRanges", r);
  }
  for (const BPageRange* range : job.absolutePageRanges()) {
    m.add_array("absolutePageRanges", DescribeAbsoluteRange(*range));
  }
  for (const BExportedDestination* entry : job.exportedDestinations()) {
    umessage e;
    e.add("id", entry->Identifier());
    for (const BPageRange* range : entry->Pages()) {
      e.add_array("pages", DescribeAbsoluteRange(*range));
    }
    m.add_array("exportedDestinations", e);
  }
  umessage settings = job.checkSettings().Describe();
  if (!settings.empty()) m.add("checkSettings", std::make_shared<umessage>(std::move(settings)));
  const umessage& definitions = tsd::DefinitionsMessage();
  if (!definitions.empty()) m.add("definitions", std::make_shared<umessage>(definitions));
  return m;
}
