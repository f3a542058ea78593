// The document, dictionary, art, artboard, path, action and colour suites.
// This build keeps no documents: GetCurrentDocument answers that none is
// open, and every other operation answers kHostNotInBuildErr, changing
// nothing. The operations are still counted, recorded and open to the fault
// options, like every host call.
#include "HostState.h"
#include "Suites.h"

namespace host {
namespace {

#define TS_NOT_IN_BUILD(op) [](auto...) { return HostCall(op, [] { return kHostNotInBuildErr; }); }

const HostDocumentSuite kDocument = {
    [](HostDocument*) {
      return HostCall("AI Document Suite/GetCurrentDocument", [] { return kHostNoDocumentErr; });
    },
    TS_NOT_IN_BUILD("AI Document Suite/GetDocumentFile"),
    TS_NOT_IN_BUILD("AI Document Suite/GetPageSize"),
    TS_NOT_IN_BUILD("AI Document Suite/SetModified"),
    TS_NOT_IN_BUILD("AI Document Suite/GetDictionary"),
    TS_NOT_IN_BUILD("AI Document Suite/SetWorkingSpaceProfiles"),
    TS_NOT_IN_BUILD("AI Document Suite/SyncDocument"),
    TS_NOT_IN_BUILD("AI Document Suite/RedrawDocument"),
};

const HostDocumentListSuite kDocumentList = {
    TS_NOT_IN_BUILD("AI Document List Suite/NewDocument"),
};

const HostDictionarySuite kDictionary = {
    TS_NOT_IN_BUILD("AI Dictionary Suite/Key"),
    TS_NOT_IN_BUILD("AI Dictionary Suite/GetBinaryEntry"),
    TS_NOT_IN_BUILD("AI Dictionary Suite/SetBinaryEntry"),
    TS_NOT_IN_BUILD("AI Dictionary Suite/GetBooleanEntry"),
    TS_NOT_IN_BUILD("AI Dictionary Suite/SetBooleanEntry"),
    TS_NOT_IN_BUILD("AI Dictionary Suite/Release"),
};

const HostActionManagerSuite kActionManager = {
    TS_NOT_IN_BUILD("AI Action Manager Suite/NewParamBlock"),
    TS_NOT_IN_BUILD("AI Action Manager Suite/DisposeParamBlock"),
    TS_NOT_IN_BUILD("AI Action Manager Suite/SetInteger"),
    TS_NOT_IN_BUILD("AI Action Manager Suite/SetReal"),
    TS_NOT_IN_BUILD("AI Action Manager Suite/SetBoolean"),
    TS_NOT_IN_BUILD("AI Action Manager Suite/SetString"),
    TS_NOT_IN_BUILD("AI Action Manager Suite/SetEnumerated"),
    TS_NOT_IN_BUILD("AI Action Manager Suite/PlayAction"),
};

const HostMatchingArtSuite kMatchingArt = {
    TS_NOT_IN_BUILD("AI Matching Art Suite/GetMatchingArt"),
    TS_NOT_IN_BUILD("AI Matching Art Suite/DeselectAll"),
};

const HostMdMemorySuite kMdMemory = {
    TS_NOT_IN_BUILD("AI MdMemory Suite/DisposeHandle"),
};

const HostArtSuite kArt = {
    TS_NOT_IN_BUILD("AI Art Suite/NewArt"),         TS_NOT_IN_BUILD("AI Art Suite/DisposeArt"),
    TS_NOT_IN_BUILD("AI Art Suite/GetArtUserAttr"), TS_NOT_IN_BUILD("AI Art Suite/SetArtUserAttr"),
    TS_NOT_IN_BUILD("AI Art Suite/GetDictionary"),
};

const HostPathSuite kPath = {
    TS_NOT_IN_BUILD("AI Path Suite/SetPathSegmentCount"),
    TS_NOT_IN_BUILD("AI Path Suite/SetPathSegments"),
    TS_NOT_IN_BUILD("AI Path Suite/SetPathClosed"),
};

const HostArtboardSuite kArtboard = {
    TS_NOT_IN_BUILD("AI Artboard Suite/GetArtboardList"),
    TS_NOT_IN_BUILD("AI Artboard Suite/ReleaseArtboardList"),
    TS_NOT_IN_BUILD("AI Artboard Suite/CountArtboards"),
    TS_NOT_IN_BUILD("AI Artboard Suite/GetArtboardProperties"),
    TS_NOT_IN_BUILD("AI Artboard Suite/DisposeArtboardProperties"),
    TS_NOT_IN_BUILD("AI Artboard Suite/GetPosition"),
    TS_NOT_IN_BUILD("AI Artboard Suite/SetPosition"),
    TS_NOT_IN_BUILD("AI Artboard Suite/Update"),
};

const HostColorConversionSuite kColor = {
    TS_NOT_IN_BUILD("Override AI Color Conversion Suite/CreateProfileFromBytes"),
    TS_NOT_IN_BUILD("Override AI Color Conversion Suite/DisposeProfile"),
};

#undef TS_NOT_IN_BUILD

}  // namespace

std::vector<SuiteEntry> DocumentSuites() {
  return {
      {kHostDocumentSuite, kHostDocumentSuiteVersion, &kDocument},
      {kHostDocumentListSuite, kHostDocumentListSuiteVersion, &kDocumentList},
      {kHostDictionarySuite, kHostDictionarySuiteVersion, &kDictionary},
      {kHostActionManagerSuite, kHostActionManagerSuiteVersion, &kActionManager},
      {kHostMatchingArtSuite, kHostMatchingArtSuiteVersion, &kMatchingArt},
      {kHostMdMemorySuite, kHostMdMemorySuiteVersion, &kMdMemory},
      {kHostArtSuite, kHostArtSuiteVersion, &kArt},
      {kHostPathSuite, kHostPathSuiteVersion, &kPath},
      {kHostArtboardSuite, kHostArtboardSuiteVersion, &kArtboard},
      {kHostColorConversionSuite, kHostColorConversionSuiteVersion, &kColor},
  };
}

}  // namespace host
