// The basic suite: acquires and releases the suites of Suites.h by name and
// version, honouring the missing-suite and failing-acquire options.
#include <cstring>
#include <string>

#include "HostState.h"
#include "Suites.h"

namespace host {

// The core suites followed by the document suites, built once on first use and shared afterwards.
// Since FindSuite scans in this order, a core entry wins over a document entry with the same name
// and version.
const std::vector<SuiteEntry>& AllSuites() {
  static const std::vector<SuiteEntry> all = [] {
    std::vector<SuiteEntry> v = CoreSuites();
    for (const SuiteEntry& e : DocumentSuites()) v.push_back(e);
    return v;
  }();
  return all;
}

namespace {

// Both the name and the version must match, so a known name asked for at another version gives
// null, which AcquireSuite answers as missing.
const SuiteEntry* FindSuite(const char* name, int version) {
  for (const SuiteEntry& e : AllSuites()) {
    if (std::strcmp(e.name, name) == 0 && e.version == version) return &e;
  }
  return nullptr;
}

HostErr AcquireSuite(const char* name, int32_t version, const void** suite) {
  if (!name || !suite) return kHostBadParameterErr;
  std::string op = std::string("SP Basic Suite/AcquireSuite ") + name;
  return HostCall(op.c_str(), [&]() -> HostErr {
    *suite = nullptr;
    HostState& h = TheHost();
    const SuiteEntry* e = FindSuite(name, version);
    // A suite named in the missing-suite option is refused even though it exists. The
    // failing-acquire code is checked only after that.
    if (!e || h.options.missingSuites.count(name)) return kHostSuiteMissingErr;
    auto failing = h.options.failingAcquires.find(name);
    if (failing != h.options.failingAcquires.end()) return failing->second;
    *suite = e->table;
    // Counts acquisitions per name, so ReleaseSuite can refuse a release with no acquisition left
    // to match it.
    ++h.heldSuites[name];
    return kHostNoErr;
  });
}

HostErr ReleaseSuite(const char* name, int32_t version) {
  if (!name) return kHostBadParameterErr;
  std::string op = std::string("SP Basic Suite/ReleaseSuite ") + name;
  return HostCall(op.c_str(), [&]() -> HostErr {
    HostState& h = TheHost();
    auto it = h.heldSuites.find(name);
    if (!FindSuite(name, version) || it == h.heldSuites.end() || it->second <= 0) {
      return kHostBadParameterErr;  // released more often than acquired
    }
    // The entry is erased at zero, so the map holds only the suites still held.
    if (--it->second == 0) h.heldSuites.erase(it);
    return kHostNoErr;
  });
}

const HostBasicSuite kBasic = {.AcquireSuite = AcquireSuite, .ReleaseSuite = ReleaseSuite};

}  // namespace

const HostBasicSuite* BasicSuite() { return &kBasic; }

}  // namespace host
