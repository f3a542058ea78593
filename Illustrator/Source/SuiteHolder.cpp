/*
 * Fills and empties the HostSuites holder from one table of required suites. Each row pairs a
 * suite name and version with two lambdas, made by TS_SUITE, that write and read the matching
 * typed member as a void pointer, so AcquireAll and ReleaseAll walk the same rows in the same
 * order. Create hands a holder out only when every suite was acquired. On a failure the holder is
 * destroyed, and its destructor's ReleaseAll gives back whatever the loop had got so far.
 */
#include "SuiteHolder.h"

#include <new>

namespace {

// One required suite: its name, version and access to the holder member it
// fills (typed pointers, so each entry converts through its own lambda).
struct RequiredSuite {
  const char* name;
  int version;
  void (*set)(HostSuites& holder, const void* suite);
  // ReleaseAll uses get to tell whether a row's member was ever filled.
  const void* (*get)(const HostSuites& holder);
};

// decltype casts the acquired pointer to the member's own suite type, so one macro serves every
// row.
#define TS_SUITE(member, name, version)                                                  \
  RequiredSuite {                                                                        \
    name, version,                                                                       \
        [](HostSuites& holder, const void* suite) {                                      \
          holder.member = static_cast<decltype(holder.member)>(suite);                   \
        },                                                                               \
        [](const HostSuites& holder) { return static_cast<const void*>(holder.member); } \
  }

// The required suites in acquisition order.
const RequiredSuite kRequired[] = {
    TS_SUITE(access, kHostAccessSuite, kHostAccessSuiteVersion),
    TS_SUITE(plugins, kHostPluginsSuite, kHostPluginsSuiteVersion),
    TS_SUITE(notifier, kHostNotifierSuite, kHostNotifierSuiteVersion),
    TS_SUITE(context, kHostContextSuite, kHostContextSuiteVersion),
    TS_SUITE(user, kHostUserSuite, kHostUserSuiteVersion),
    TS_SUITE(filePath, kHostFilePathSuite, kHostFilePathSuiteVersion),
    TS_SUITE(folders, kHostFoldersSuite, kHostFoldersSuiteVersion),
    TS_SUITE(blocks, kHostBlocksSuite, kHostBlocksSuiteVersion),
    TS_SUITE(menu, kHostMenuSuite, kHostMenuSuiteVersion),
    TS_SUITE(unicode, kHostUnicodeStringSuite, kHostUnicodeStringSuiteVersion),
    TS_SUITE(document, kHostDocumentSuite, kHostDocumentSuiteVersion),
    TS_SUITE(documentList, kHostDocumentListSuite, kHostDocumentListSuiteVersion),
    TS_SUITE(dictionary, kHostDictionarySuite, kHostDictionarySuiteVersion),
    TS_SUITE(actionManager, kHostActionManagerSuite, kHostActionManagerSuiteVersion),
    TS_SUITE(matchingArt, kHostMatchingArtSuite, kHostMatchingArtSuiteVersion),
    TS_SUITE(mdMemory, kHostMdMemorySuite, kHostMdMemorySuiteVersion),
    TS_SUITE(art, kHostArtSuite, kHostArtSuiteVersion),
    TS_SUITE(artboard, kHostArtboardSuite, kHostArtboardSuiteVersion),
};

#undef TS_SUITE

}  // namespace

HostErr HostSuites::Create(const HostBasicSuite* basic, std::unique_ptr<HostSuites>& out) {
  out.reset();
  // ReleaseSuite is checked here too because the destructor calls it for each acquired suite.
  if (!basic || !basic->AcquireSuite || !basic->ReleaseSuite) return kHostBadParameterErr;
  std::unique_ptr<HostSuites> holder(new (std::nothrow) HostSuites(basic));
  if (!holder) return kHostOutOfMemoryErr;
  HostErr err = holder->AcquireAll();
  if (err != kHostNoErr) return err;  // the holder's destructor releases what it got
  out = std::move(holder);
  return kHostNoErr;
}

HostSuites::~HostSuites() { ReleaseAll(); }

HostErr HostSuites::AcquireAll() {
  for (const RequiredSuite& required : kRequired) {
    const void* suite = nullptr;
    HostErr err = basic_->AcquireSuite(required.name, required.version, &suite);
    // A success code with a null suite counts as a failure. For example, kHostNoErr with null
    // becomes kHostSuiteMissingErr and stops the loop.
    if (err == kHostNoErr && suite == nullptr) err = kHostSuiteMissingErr;
    if (err != kHostNoErr) return err;
    // A member is set only after its acquire succeeded, so the members of the failing row and
    // every later row stay null.
    required.set(*this, suite);
  }
  return kHostNoErr;
}

void HostSuites::ReleaseAll() {
  for (const RequiredSuite& required : kRequired) {
    if (required.get(*this)) {
      basic_->ReleaseSuite(required.name, required.version);
      // Nulling the member means a second ReleaseAll releases nothing, so each suite is released
      // once.
      required.set(*this, nullptr);
    }
  }
}
