// DocProbe: a plug-in module, built only for the tests, that calls the
// stand-in host's document suites the way the plug-in's document operations
// do. The host loads it like any plug-in; a test drives it with
//
//   send "DocProbe" "COMMAND ARGS..."
//
// and reads the host's state dump. Each command answers the first host code
// that is not 0 (so the dump's "pluginCalls" shows it) and prints what it
// read on standard output as "probe: ..." lines. Commands:
//
//   new W H [TITLE]        a document from the preset record the plug-in fills
//   put NAME TEXT          a binary entry of the current document's dictionary
//   get NAME               reads it back: "probe: entry NAME = TEXT"
//   guide X Y W H [trim]   a rectangle path marked in its art dictionary,
//                          selected, turned into a guide and locked
//   rect X Y W H           a plain rectangle path (drawn in a PDF copy)
//   play NAME              plays the action NAME without parameters
//   remove-guides          disposes of every art object marked as a guide
//   artboard L T R B       sets artboard 0's rectangle: "probe: artboard was L T R B"
//   export FILE COMP [B]   "adobe_saveACopyAs" with the full PDF parameter
//                          block; B: the bleed on every side (default 0)
//   profile SLOT FILE      a profile from the file's bytes as the rgb, cmyk or
//                          gray working-space profile
//   path                   "probe: path TEXT" of the current document
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "HostSuites.h"
#include "ProbePropertyList.h"

namespace {

constexpr char kGuideKey[] = "DA127AE0-01B3-42C6-BADB-8D6C6E488FC8";
constexpr char kTrimGuideKey[] = "DA949A67-1B85-4922-B775-511D1A0504E6";

// A suite acquired for one command and released at its end.
template <class T>
struct Suite {
  const HostBasicSuite* basic;
  const char* name;
  int version;
  const T* s = nullptr;
  Suite(const HostBasicSuite* b, const char* n, int v) : basic(b), name(n), version(v) {
    const void* p = nullptr;
    if (basic->AcquireSuite(name, version, &p) == kHostNoErr) s = static_cast<const T*>(p);
  }
  ~Suite() {
    if (s) basic->ReleaseSuite(name, version);
  }
  const T* operator->() const { return s; }
};

// Keeps the first failing code.
struct Result {
  HostErr code = kHostNoErr;
  HostErr operator()(HostErr e) {
    if (code == kHostNoErr) code = e;
    return e;
  }
};

std::int32_t Key(const char* k) { return HOST_FOURCC(k[0], k[1], k[2], k[3]); }

struct Probe {
  const HostBasicSuite* basic;
  std::vector<std::string> w;
  Result r;

  Suite<HostDocumentSuite> doc{basic, kHostDocumentSuite, kHostDocumentSuiteVersion};
  Suite<HostDictionarySuite> dict{basic, kHostDictionarySuite, kHostDictionarySuiteVersion};

  double D(std::size_t i) { return std::stod(w.at(i)); }

  HostErr Run() {
    if (!doc.s || !dict.s) return kHostSuiteMissingErr;
    const std::string& c = w.at(0);
    if (c == "new") return New();
    HostDocument d = nullptr;
    if (r(doc->GetCurrentDocument(&d))) return r.code;
    if (c == "put" || c == "get") return Entry(d, c == "put");
    if (c == "guide" || c == "rect") return Rect(d, c == "guide");
    if (c == "play") return Play();
    if (c == "remove-guides") return RemoveGuides();
    if (c == "artboard") return Artboard();
    if (c == "export") return Export();
    if (c == "profile") return SetProfile(d);
    if (c == "path") return Path(d);
    return kHostBadParameterErr;
  }

  HostErr New() {
    Suite<HostDocumentListSuite> list(basic, kHostDocumentListSuite, kHostDocumentListSuiteVersion);
    Suite<HostUnicodeStringSuite> text(basic, kHostUnicodeStringSuite,
                                       kHostUnicodeStringSuiteVersion);
    HostNewDocumentPreset p;
    std::memset(&p, 0, sizeof p);
    if (w.size() > 3) r(text->FromUTF8(w[3].c_str(), -1, &p.title));
    p.width = D(1);
    p.height = D(2);
    p.colorMode = 1;
    p.units = 0;
    p.bleed = 0.0;
    p.previewMode = 1;
    p.rasterResolution = 2;
    p.transparencyGrid = 3;
    p.artboardLayout = 2;
    p.artboardRowsOrColumns = 1;
    p.artboardCount = 2;
    HostDocument made = nullptr, current = nullptr;
    if (r(list->NewDocument(&p, "", 0, &made))) return r.code;
    r(doc->GetCurrentDocument(&current));
    HostRealPoint size{};
    r(doc->GetPageSize(current, &size));
    std::printf("probe: current %s, page %g %g\n", made == current ? "new" : "other", size.h,
                size.v);
    if (p.title) text->Dispose(p.title);
    return r.code;
  }

  HostErr Entry(HostDocument d, bool put) {
    HostDictionary dd = nullptr;
    HostDictKey key = nullptr;
    if (r(doc->GetDictionary(d, &dd))) return r.code;
    if (!r(dict->Key(w.at(1).c_str(), &key))) {
      if (put) {
        r(dict->SetBinaryEntry(dd, key, w.at(2).data(), w.at(2).size()));
        r(doc->SetModified(d, 1));
      } else {
        std::size_t size = 0;
        if (!r(dict->GetBinaryEntry(dd, key, nullptr, &size))) {
          std::string bytes(size, '\0');
          if (!r(dict->GetBinaryEntry(dd, key, bytes.data(), &size))) {
            std::printf("probe: entry %s = %s\n", w[1].c_str(), bytes.c_str());
          }
        }
      }
    }
    r(dict->Release(dd));
    return r.code;
  }

  HostErr Play() {
    Suite<HostActionManagerSuite> actions(basic, kHostActionManagerSuite,
                                          kHostActionManagerSuiteVersion);
    return r(actions->PlayAction(w.at(1).c_str(), kHostDialogNone, nullptr));
  }

  HostErr Rect(HostDocument d, bool guide) {
    Suite<HostArtSuite> art(basic, kHostArtSuite, kHostArtSuiteVersion);
    Suite<HostPathSuite> path(basic, kHostPathSuite, kHostPathSuiteVersion);
    Suite<HostMatchingArtSuite> match(basic, kHostMatchingArtSuite, kHostMatchingArtSuiteVersion);
    Suite<HostActionManagerSuite> actions(basic, kHostActionManagerSuite,
                                          kHostActionManagerSuiteVersion);
    double x = D(1), y = D(2), wd = D(3), ht = D(4);
    HostArt a = nullptr;
    if (r(art->NewArt(kHostPathArt, kHostPlaceAboveAll, nullptr, &a))) return r.code;
    HostPathSegment s[4] = {};
    const HostRealPoint pts[4] = {{x, y}, {x + wd, y}, {x + wd, y + ht}, {x, y + ht}};
    for (int i = 0; i < 4; ++i) s[i] = {pts[i], pts[i], pts[i], 1};
    r(path->SetPathSegmentCount(a, 4));
    r(path->SetPathSegments(a, 0, 4, s));
    r(path->SetPathClosed(a, 1));
    if (!guide) return r.code;
    HostDictionary ad = nullptr;
    HostDictKey k = nullptr;
    if (r(art->GetDictionary(a, &ad))) return r.code;
    if (!r(dict->Key(kGuideKey, &k))) r(dict->SetBooleanEntry(ad, k, 1));
    if (w.size() > 5 && w[5] == "trim" && !r(dict->Key(kTrimGuideKey, &k))) {
      r(dict->SetBooleanEntry(ad, k, 1));
    }
    r(match->DeselectAll());
    r(art->SetArtUserAttr(a, kHostArtSelected, kHostArtSelected));
    r(doc->SyncDocument(d));
    r(actions->PlayAction("adobe_makeGuide", kHostDialogNone, nullptr));
    r(art->SetArtUserAttr(a, kHostArtLocked, kHostArtLocked));
    r(dict->Release(ad));
    return r.code;
  }

  HostErr RemoveGuides() {
    Suite<HostArtSuite> art(basic, kHostArtSuite, kHostArtSuiteVersion);
    Suite<HostMatchingArtSuite> match(basic, kHostMatchingArtSuite, kHostMatchingArtSuiteVersion);
    Suite<HostMdMemorySuite> memory(basic, kHostMdMemorySuite, kHostMdMemorySuiteVersion);
    HostArtMatch rule = {kHostAnyArt, 0, 0};
    HostArt* found = nullptr;
    int32_t count = 0;
    if (r(match->GetMatchingArt(&rule, 1, &found, &count))) return r.code;
    HostDictKey k = nullptr;
    r(dict->Key(kGuideKey, &k));
    for (int32_t i = 0; i < count; ++i) {
      HostDictionary ad = nullptr;
      if (r(art->GetDictionary(found[i], &ad))) continue;
      HostBoolean marked = 0;
      if (dict->GetBooleanEntry(ad, k, &marked) == kHostNoErr && marked) {
        r(art->SetArtUserAttr(found[i], kHostArtLocked, 0));
        r(art->DisposeArt(found[i]));
      }
      r(dict->Release(ad));
    }
    if (found) r(memory->DisposeHandle(found));
    return r.code;
  }

  HostErr Artboard() {
    Suite<HostArtboardSuite> boards(basic, kHostArtboardSuite, kHostArtboardSuiteVersion);
    HostArtboardList list = nullptr;
    HostArtboardProps props = nullptr;
    if (r(boards->GetArtboardList(&list))) return r.code;
    if (!r(boards->GetArtboardProperties(list, 0, &props))) {
      HostRealRect old{}, now{D(1), D(2), D(3), D(4)};
      r(boards->GetPosition(props, &old));
      std::printf("probe: artboard was %g %g %g %g\n", old.left, old.top, old.right, old.bottom);
      if (!r(boards->SetPosition(props, &now))) r(boards->Update(list, 0, props));
      r(boards->DisposeArtboardProperties(props));
    }
    r(boards->ReleaseArtboardList(list));
    return r.code;
  }

  HostErr Export() {
    Suite<HostActionManagerSuite> am(basic, kHostActionManagerSuite,
                                     kHostActionManagerSuiteVersion);
    Suite<HostRuntimeSuite> runtime(basic, kHostRuntimeSuite, kHostRuntimeSuiteVersion);
    int32_t major = 0;
    r(runtime->GetAppMajorVersion(&major));
    HostActionParams p = nullptr;
    if (r(am->NewParamBlock(&p))) return r.code;
    auto I = [&](const char* k, int32_t v) { am->SetInteger(p, Key(k), v); };
    auto R = [&](const char* k, double v) { am->SetReal(p, Key(k), v); };
    auto B = [&](const char* k, bool v) { am->SetBoolean(p, Key(k), v ? 1 : 0); };
    auto S = [&](const char* k, const std::string& v) { am->SetString(p, Key(k), v.c_str()); };
    auto E = [&](const char* k, const char* n, int32_t v) { am->SetEnumerated(p, Key(k), n, v); };
    I("optn", 0), S("opnm", "Custom"), E("comp", "Compatibility", std::stoi(w.at(2)));
    B("rdtr", true), B("thum", false), B("fwev", true), B("aclr", false);
    E("cknd", "Color Compression Kind", 23), I("ctil", 128), E("crsl", "Color Resample Kind", 4);
    I("cres", 300), I("crab", 450), E("gknd", "Gray Compression Kind", 23), I("gtil", 128);
    E("grsl", "Gray Resample Kind", 4), I("gres", 300), I("grab", 450);
    E("mknd", "Mono Compression Kind", 3), E("mrsl", "Mono Resample Kind", 4);
    I("mres", 1200), I("mrab", 1800), B("cart", true), B("ptrm", false), B("pclb", false);
    B("ppgi", false), B("preg", false), E("pmtp", "Printer Mark Type", 1);
    const int bleed = w.size() > 3 ? std::stoi(w[3]) : 0;
    E("ptmw", "Trim Mark Weight", 1), R("post", 6.0), R("btop", bleed), R("bbtm", bleed);
    R("blft", bleed), I("brht", bleed), I("rato", 100), E("pvop", "Overprints", 1);
    E("flsy", "Flattener Preset", 3), S("flsn", "[Medium Resolution]"), R("fmax", 300.0);
    R("fmin", 150.0), I("fvba", 75), B("fccr", true), B("fosk", true), B("fotx", true);
    R("fprs", 800.0), B("vpdf", false), B("usrq", false), S("usps", "");
    E("pmpr", "Printing Allowed", 3), E("pmch", "Changes Allowed", 5), B("ebcp", true);
    B("ebac", true), B("ebca", true), B("ebpt", false), S("name", w.at(1));
    S("frmt", "PDF File Format"), S("extn", "pdf");
    if (major > 13) {
      B("bdoc", false), I("blnk", 1), B("sall", true), S("sran", ""), B("smab", true);
    }
    r(am->PlayAction("adobe_saveACopyAs", kHostDialogNone, p));
    r(am->DisposeParamBlock(p));
    return r.code;
  }

  HostErr SetProfile(HostDocument d) {
    Suite<HostColorConversionSuite> color(basic, kHostColorConversionSuite,
                                          kHostColorConversionSuiteVersion);
    std::ifstream in(w.at(2), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HostColorProfile profile = nullptr;
    if (r(color->CreateProfileFromBytes(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                        &profile))) {
      return r.code;
    }
    const std::string& slot = w.at(1);
    r(doc->SetWorkingSpaceProfiles(d, slot == "rgb" ? profile : nullptr,
                                   slot == "cmyk" ? profile : nullptr,
                                   slot == "gray" ? profile : nullptr));
    r(color->DisposeProfile(profile));
    return r.code;
  }

  HostErr Path(HostDocument d) {
    Suite<HostFilePathSuite> paths(basic, kHostFilePathSuite, kHostFilePathSuiteVersion);
    Suite<HostUnicodeStringSuite> text(basic, kHostUnicodeStringSuite,
                                       kHostUnicodeStringSuiteVersion);
    HostFilePath file = nullptr;
    HostUnicodeString s = nullptr;
    if (r(doc->GetDocumentFile(d, &file))) return r.code;
    if (!r(paths->ToText(file, &s))) {
      char buf[4096];
      int32_t n = 0;
      if (!r(text->ToUTF8(s, buf, sizeof buf, &n))) std::printf("probe: path %s\n", buf);
      r(text->Dispose(s));
    }
    r(paths->Dispose(file));
    return r.code;
  }
};

}  // namespace

#if defined(_WIN32)
#define PROBE_EXPORT __declspec(dllexport)
#else
#define PROBE_EXPORT [[gnu::visibility("default")]]
#endif

extern "C" PROBE_EXPORT HostErr PluginMain(const char* caller, const char* selector,
                                           void* message) {
  if (std::strcmp(caller, "DocProbe") != 0) return kHostNoErr;
  try {
    std::istringstream in(selector);
    Probe probe{static_cast<HostMessageData*>(message)->basic, {}, {}};
    for (std::string word; in >> word;) probe.w.push_back(word);
    if (probe.w.empty()) return kHostBadParameterErr;
    HostErr e = probe.Run();
    std::fflush(stdout);
    return e;
  } catch (...) {
    return kHostCantErr;  // a bad argument in the test's command
  }
}

// The module's plug-in property list (PropertyList.h): its ELF section on
// POSIX; on Windows the build writes the same bytes (ProbePropertyList.h)
// into the module's "PIPL" resource.
#if !defined(_WIN32)
[[gnu::used, gnu::section(".tspipl")]] static const auto gProbePropertyList = kProbePropertyList;
#endif
