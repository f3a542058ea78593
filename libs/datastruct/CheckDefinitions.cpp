// The definitions message and the registry built from it.
#include "datastruct/CheckDefinitions.h"

#include <utility>

#include "datastruct/CheckVocabulary.h"

namespace tsd {

namespace {

// Both live for the whole process; the host calls come one at a time on its
// main thread, so neither needs a lock.
umessage& Message() {
  // Allocated with new and never deleted, so the message is still usable by code that runs during
  // static destruction at process exit.
  static umessage* message = new umessage();
  return *message;
}

std::unique_ptr<CheckDefinitions>& Registry() {
  static auto* registry = new std::unique_ptr<CheckDefinitions>();
  return *registry;
}

ustring Text(const std::shared_ptr<const umessage>& m, std::string_view name) {
  return m ? m->get_string(name) : ustring();
}

}  // namespace

const umessage& DefinitionsMessage() { return Message(); }

// Only the message is replaced; a registry already built keeps the old definitions until
// ResetCheckDefinitions.
void SetDefinitionsMessage(umessage message) { Message() = std::move(message); }

// Clearing the message too means the next Get builds nothing until a non-empty message is set
// again.
void ResetCheckDefinitions() {
  Message().clear();
  Registry().reset();
}

// ---- CheckDefinition ----------------------------------------------------------

std::int32_t CheckDefinition::Type() const {
  if (!definition_) return eSettingType_Undefined;
  // Only entry 0 of "type" counts: ["limitsLow", "boolean"] gives LimitsLow.
  const auto* words = umessage_details::as_impl<ustring>(definition_->array("type"));
  if (!words || words->values.empty()) return eSettingType_Undefined;
  return SettingTypeFromDefinitionWord(words->values[0]);
}

std::shared_ptr<const umessage> CheckDefinition::Defaults() const {
  umessage::ptr defaults;
  if (definition_) definition_->find("defaults", 0, defaults);
  return defaults;
}

bool CheckDefinition::UserUnits() const {
  return definition_ && definition_->get_bool("userUnits");
}

std::int32_t CheckDefinition::MinimumSeverity() const {
  // SeverityFromKeyword gives -1 for an unknown keyword; the range check turns that, and
  // "dynamic", "parameter" or "parameterNotSet" (5 to 7), into Ignore.
  std::int32_t s = SeverityFromKeyword(Text(definition_, "min_sev"));
  return s >= eProblemSeverity_Ignore && s <= eProblemSeverity_Fault ? s : eProblemSeverity_Ignore;
}

ustring CheckDefinition::ConflictText() const { return Text(definition_, "conflictText"); }
ustring CheckDefinition::SingleText() const { return Text(definition_, "singleText"); }
ustring CheckDefinition::MultiTextHeader() const { return Text(definition_, "multiTextHeader"); }
ustring CheckDefinition::MultiTextItem() const { return Text(definition_, "multiTextItem"); }

ustring CheckDefinition::AlternateText(int n) const {
  // With n = 1 and no "alternateText1", the header text is used instead.
  ustring text = Text(definition_, ustring::format("alternateText%d", n));
  if (text.empty() && n == 1) return MultiTextHeader();
  if (text.empty() && n == 2) return MultiTextItem();
  return text;
}

// ---- CheckDefinitions -----------------------------------------------------------

CheckDefinitions::CheckDefinitions(const umessage& definitions) {
  for (const auto& [name, values] : definitions.entries()) {
    umessage::ptr definition;
    // A field whose entry 0 is not a message gets no definition and no conflicts entry.
    if (!definitions.find(name, 0, definition) || !definition) continue;
    // The registry outlives the message it was built from, so it keeps a copy
    // of each definition rather than sharing it with the message.
    definitions_[name] = std::make_shared<const umessage>(*definition);
    std::size_t n = 0;
    // conflicts_ gets a key only for definitions that have "conflicts"; entries that are not text
    // are dropped, so the list may be shorter than n.
    if (!definition->count("conflicts", n)) continue;
    std::vector<ustring>& conflicts = conflicts_[name];
    for (std::size_t i = 0; i < n; ++i) {
      ustring text;
      if (definition->find("conflicts", i, text)) conflicts.push_back(std::move(text));
    }
  }
  index_.reserve(definitions_.size());
  // The index keeps views of the map's keys and pointers to its values; std::map nodes never move,
  // and copying is deleted, so these stay valid.
  for (const auto& [name, definition] : definitions_) index_.emplace(name, &definition);
}

const CheckDefinitions* CheckDefinitions::Get() {
  std::unique_ptr<CheckDefinitions>& registry = Registry();
  // Built at most once per reset, from whatever message is in force at the first request.
  if (!registry && !Message().empty()) registry = std::make_unique<CheckDefinitions>(Message());
  return registry.get();
}

CheckDefinition CheckDefinitions::Lookup(std::string_view identifier) const {
  auto it = index_.find(identifier);
  return it == index_.end() ? CheckDefinition() : CheckDefinition(*it->second);
}

std::int32_t RegistryType(std::string_view identifier) {
  const CheckDefinitions* registry = CheckDefinitions::Get();
  // With no registry yet, this returns 0 rather than building one from an empty message.
  return registry ? registry->Lookup(identifier).Type() : eSettingType_Undefined;
}

}  // namespace tsd
