// CheckDefinitions: the process-wide check-definition registry, and the
// definitions message it is built from.
//
// The definitions message is one process-wide umessage. The job-file reader
// replaces it with every job it reads (an empty message when the job carries
// none). Each field of the message names a check identifier and holds that
// check's definition message:
//   "type"            text: the setting type by its definition word
//   "defaults"        message: the check's default profile setting
//   "userUnits"       bool: the check's values are lengths in the user's unit
//   "min_sev"         text: lowest allowed severity keyword (default ignore)
//   "conflicts"       texts: identifiers of checks that conflict with it
//   "conflictText", "singleText", "multiTextHeader", "multiTextItem",
//   "alternateText<n>" texts: report texts
//
// The registry is built on the first request made while the definitions
// message is not empty, and is then kept unchanged for the rest of the
// process: definitions read later do not change it. While the message is
// empty a request gives none and builds nothing. ResetCheckDefinitions
// forgets both, for tests and fuzz targets that need a fresh process state.
//
// Everything runs on the host's main thread; nothing here takes a lock and
// nothing throws on bad input.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "utils/umessage.h"
#include "utils/ustring.h"

namespace tsd {

// The definitions message in force.
const umessage& DefinitionsMessage();
// Replaces the definitions message (the registry, once built, stays as it is).
void SetDefinitionsMessage(umessage message);
// Empties the definitions message and destroys the registry.
void ResetCheckDefinitions();

// A view of one check's definition message; null when the check has none.
class CheckDefinition {
 public:
  CheckDefinition() = default;
  explicit CheckDefinition(std::shared_ptr<const umessage> definition)
      : definition_(std::move(definition)) {}

  bool IsNull() const { return !definition_; }
  const std::shared_ptr<const umessage>& Message() const { return definition_; }

  // The setting type by the words of "type"; 0 for a null view or a word
  // outside the table.
  std::int32_t Type() const;
  // The "defaults" message (shared, not copied); null when absent.
  std::shared_ptr<const umessage> Defaults() const;
  // "userUnits", false when absent.
  bool UserUnits() const;
  // The severity of "min_sev" ("ignore", "note", "warn" or "fault"); Ignore
  // when absent or any other text.
  std::int32_t MinimumSeverity() const;
  ustring ConflictText() const;
  ustring SingleText() const;
  ustring MultiTextHeader() const;
  ustring MultiTextItem() const;
  // "alternateText<n>"; when empty, n = 1 falls back to "multiTextHeader" and
  // n = 2 to "multiTextItem".
  ustring AlternateText(int n) const;

 private:
  std::shared_ptr<const umessage> definition_;
};

class CheckDefinitions {
 public:
  // Builds a registry from a definitions message: every field whose entry 0
  // is a message, in field order, with its "conflicts" texts.
  explicit CheckDefinitions(const umessage& definitions);
  // The lookup index refers to the registry's own map.
  CheckDefinitions(const CheckDefinitions&) = delete;
  CheckDefinitions& operator=(const CheckDefinitions&) = delete;

  // The process's registry: built on first request from a non-empty
  // definitions message; null while it does not exist and cannot be built.
  static const CheckDefinitions* Get();

  // The definition of a check identifier; a null view when there is none.
  CheckDefinition Lookup(std::string_view identifier) const;

  const std::map<ustring, std::shared_ptr<const umessage>, std::less<>>& Definitions() const {
    return definitions_;
  }
  // Kept for the report texts; no operation of the job model consults it.
  const std::map<ustring, std::vector<ustring>, std::less<>>& Conflicts() const {
    return conflicts_;
  }

 private:
  std::map<ustring, std::shared_ptr<const umessage>, std::less<>> definitions_;
  std::map<ustring, std::vector<ustring>, std::less<>> conflicts_;
  // Lookup's index into definitions_ (by a view of each key).
  std::unordered_map<std::string_view, const std::shared_ptr<const umessage>*> index_;
};

// The registry's setting type for a check identifier: 0 when there is no
// registry, no definition, or a definition word outside the table.
std::int32_t RegistryType(std::string_view identifier);

}  // namespace tsd
