// The document, document-list, dictionary, matching-art, MdMemory, art,
// path, artboard, action-manager and colour suites, over the document store
// of Documents.h. Each operation goes through HostCall (counted, recorded,
// open to the fault options), checks every handle and pointer it is given,
// and changes nothing when it answers an error.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Actions.h"
#include "ColorProfiles.h"
#include "Documents.h"
#include "HostState.h"
#include "Suites.h"

namespace host {
namespace {

DocumentStore& S() { return Docs(); }

constexpr std::int32_t kKnownAttrs =
    kHostArtSelected | kHostArtLocked | kHostArtHidden | kHostArtGuide;
constexpr double kMaxSize = 16384;  // points: the largest page and artboard side

bool Finite(const HostRealPoint& p) { return std::isfinite(p.h) && std::isfinite(p.v); }

// ---- AI Document Suite ----

Document* Doc(HostDocument d) { return FindDocument(FromHandle(d)); }

const HostDocumentSuite kDocument = {
    [](HostDocument* document) {
      return HostCall("AI Document Suite/GetCurrentDocument", [&]() -> HostErr {
        if (!document) return kHostBadParameterErr;
        Document* doc = CurrentDocument();
        if (!doc) return kHostNoDocumentErr;
        *document = ToHandle<HostDocument>(doc->handle);
        return kHostNoErr;
      });
    },
    [](HostDocument document, HostFilePath* file) {
      return HostCall("AI Document Suite/GetDocumentFile", [&]() -> HostErr {
        Document* doc = Doc(document);
        if (!doc || !file) return kHostBadParameterErr;
        *file = NewPathObject(doc->path.empty() ? doc->title : doc->path);
        return kHostNoErr;
      });
    },
    [](HostDocument document, HostRealPoint* size) {
      return HostCall("AI Document Suite/GetPageSize", [&]() -> HostErr {
        Document* doc = Doc(document);
        if (!doc || !size) return kHostBadParameterErr;
        *size = doc->pageSize;
        return kHostNoErr;
      });
    },
    [](HostDocument document, HostBoolean modified) {
      return HostCall("AI Document Suite/SetModified", [&]() -> HostErr {
        Document* doc = Doc(document);
        if (!doc) return kHostBadParameterErr;
        doc->modified = modified != 0;
        return kHostNoErr;
      });
    },
    [](HostDocument document, HostDictionary* dictionary) {
      return HostCall("AI Document Suite/GetDictionary", [&]() -> HostErr {
        Document* doc = Doc(document);
        if (!doc || !dictionary) return kHostBadParameterErr;
        std::size_t ref = S().NewHandle();
        S().dictRefs[ref] = {doc->handle, 0};
        *dictionary = ToHandle<HostDictionary>(ref);
        return kHostNoErr;
      });
    },
    [](HostDocument document, HostColorProfile rgb, HostColorProfile cmyk, HostColorProfile gray) {
      return HostCall("AI Document Suite/SetWorkingSpaceProfiles", [&]() -> HostErr {
        Document* doc = Doc(document);
        if (!doc) return kHostBadParameterErr;
        // Every handle is checked before anything changes.
        struct Slot {
          HostColorProfile handle;
          const char* space;
          std::optional<Profile>* target;
          const Profile* profile = nullptr;
        } slots[] = {
            {rgb, "RGB", &doc->rgb}, {cmyk, "CMYK", &doc->cmyk}, {gray, "GRAY", &doc->gray}};
        for (Slot& s : slots) {
          if (!s.handle) continue;
          auto it = S().profiles.find(FromHandle(s.handle));
          if (it == S().profiles.end()) return kHostBadParameterErr;
          if (it->second.space != s.space) return kHostBadProfileErr;
          s.profile = &it->second;
        }
        for (Slot& s : slots) {
          if (!s.profile) continue;
          *s.target = *s.profile;
          doc->modified = true;
        }
        return kHostNoErr;
      });
    },
    [](HostDocument document) {
      return HostCall("AI Document Suite/SyncDocument", [&]() -> HostErr {
        return Doc(document) ? kHostNoErr : kHostBadParameterErr;
      });
    },
    [](HostDocument document) {
      return HostCall("AI Document Suite/RedrawDocument", [&]() -> HostErr {
        return Doc(document) ? kHostNoErr : kHostBadParameterErr;
      });
    },
};

// ---- AI Document List Suite ----

const HostDocumentListSuite kDocumentList = {
    [](const HostNewDocumentPreset* preset, const char* presetName, int32_t dialogMode,
       HostDocument* document) {
      return HostCall("AI Document List Suite/NewDocument", [&]() -> HostErr {
        if (!preset || !document ||
            (dialogMode != 0 && dialogMode != kHostDialogOn && dialogMode != kHostDialogNone)) {
          return kHostBadParameterErr;
        }
        // `!(x > 0)` also refuses NaN.
        if (!(preset->width > 0) || !(preset->height > 0) || preset->width > kMaxSize ||
            preset->height > kMaxSize) {
          return kHostBadParameterErr;
        }
        std::string title;
        if (preset->title) {
          if (!UnicodeObjectText(preset->title, title)) return kHostBadParameterErr;
        }
        (void)presetName;  // the host has no stored presets: every name gives the defaults
        Document doc = MakeDocument(title, preset->width, preset->height);
        doc.settings = *preset;
        doc.settings.title = nullptr;
        *document = ToHandle<HostDocument>(AddDocument(std::move(doc)).handle);
        return kHostNoErr;
      });
    },
    [](int32_t* count) {
      return HostCall("AI Document List Suite/CountDocuments", [&]() -> HostErr {
        if (!count) return kHostBadParameterErr;
        *count = static_cast<int32_t>(S().documents.size());
        return kHostNoErr;
      });
    },
    [](int32_t index, HostDocument* document) {
      return HostCall("AI Document List Suite/GetNthDocument", [&]() -> HostErr {
        if (!document || index < 0 || static_cast<std::size_t>(index) >= S().documents.size()) {
          return kHostBadParameterErr;
        }
        *document = ToHandle<HostDocument>(S().documents[static_cast<std::size_t>(index)].handle);
        return kHostNoErr;
      });
    },
};

// ---- AI Dictionary Suite ----

const std::string* KeyName(HostDictKey key) {
  std::size_t i = FromHandle(key);
  return i >= 1 && i <= S().keys.size() ? &S().keys[i - 1] : nullptr;
}

// The entry of `kind` under `key`: kHostNoSuchKeyErr when there is none (or
// one of another kind), kHostBadParameterErr for a bad handle.
HostErr Entry(HostDictionary d, HostDictKey key, DictEntry::Kind kind, DictEntry*& out) {
  Dictionary* dict = FindDictionary(FromHandle(d));
  const std::string* name = KeyName(key);
  if (!dict || !name) return kHostBadParameterErr;
  auto it = dict->find(*name);
  if (it == dict->end() || it->second.kind != kind) return kHostNoSuchKeyErr;
  out = &it->second;
  return kHostNoErr;
}

// Marks the document that owns a dictionary reference as modified.
void Touch(HostDictionary d) {
  auto it = S().dictRefs.find(FromHandle(d));
  if (it == S().dictRefs.end()) return;
  if (Document* doc = FindDocument(it->second.document)) doc->modified = true;
}

const HostDictionarySuite kDictionary = {
    [](const char* name, HostDictKey* key) {
      return HostCall("AI Dictionary Suite/Key", [&]() -> HostErr {
        if (!name || !*name || !key) return kHostBadParameterErr;
        std::vector<std::string>& keys = S().keys;
        std::size_t i = 0;
        while (i < keys.size() && keys[i] != name) ++i;
        if (i == keys.size()) keys.push_back(name);
        *key = ToHandle<HostDictKey>(i + 1);
        return kHostNoErr;
      });
    },
    [](HostDictionary d, HostDictKey key, void* buffer, size_t* size) {
      return HostCall("AI Dictionary Suite/GetBinaryEntry", [&]() -> HostErr {
        if (!size) return kHostBadParameterErr;
        DictEntry* e = nullptr;
        HostErr err = Entry(d, key, DictEntry::kBinary, e);
        if (err != kHostNoErr) return err;
        if (!buffer) {
          *size = e->bytes.size();
        } else {
          std::size_t n = std::min(*size, e->bytes.size());
          if (n) std::memcpy(buffer, e->bytes.data(), n);
          *size = n;
        }
        return kHostNoErr;
      });
    },
    [](HostDictionary d, HostDictKey key, const void* bytes, size_t size) {
      return HostCall("AI Dictionary Suite/SetBinaryEntry", [&]() -> HostErr {
        Dictionary* dict = FindDictionary(FromHandle(d));
        const std::string* name = KeyName(key);
        if (!dict || !name || (!bytes && size) || size > (std::size_t{1} << 30)) {
          return kHostBadParameterErr;
        }
        DictEntry e;
        e.bytes.assign(static_cast<const char*>(bytes), size);
        (*dict)[*name] = std::move(e);
        Touch(d);
        return kHostNoErr;
      });
    },
    [](HostDictionary d, HostDictKey key, HostBoolean* value) {
      return HostCall("AI Dictionary Suite/GetBooleanEntry", [&]() -> HostErr {
        if (!value) return kHostBadParameterErr;
        DictEntry* e = nullptr;
        HostErr err = Entry(d, key, DictEntry::kBoolean, e);
        if (err != kHostNoErr) return err;
        *value = e->flag ? 1 : 0;
        return kHostNoErr;
      });
    },
    [](HostDictionary d, HostDictKey key, HostBoolean value) {
      return HostCall("AI Dictionary Suite/SetBooleanEntry", [&]() -> HostErr {
        Dictionary* dict = FindDictionary(FromHandle(d));
        const std::string* name = KeyName(key);
        if (!dict || !name) return kHostBadParameterErr;
        DictEntry e;
        e.kind = DictEntry::kBoolean;
        e.flag = value != 0;
        (*dict)[*name] = std::move(e);
        Touch(d);
        return kHostNoErr;
      });
    },
    [](HostDictionary d) {
      return HostCall("AI Dictionary Suite/Release", [&]() -> HostErr {
        // A reference outlives the art it names: releasing it is still right.
        return S().dictRefs.erase(FromHandle(d)) == 1 ? kHostNoErr : kHostBadParameterErr;
      });
    },
};

// ---- AI Matching Art Suite, AI MdMemory Suite ----

const HostMatchingArtSuite kMatchingArt = {
    [](const HostArtMatch* rules, int16_t numRules, HostArt** matches, int32_t* count) {
      return HostCall("AI Matching Art Suite/GetMatchingArt", [&]() -> HostErr {
        if (!rules || numRules <= 0 || !matches || !count) return kHostBadParameterErr;
        Document* doc = CurrentDocument();
        if (!doc) return kHostNoDocumentErr;
        std::vector<std::size_t> found;
        for (const Art& a : doc->art) {
          for (int i = 0; i < numRules; ++i) {
            const HostArtMatch& s = rules[i];
            if ((s.type == kHostAnyArt || s.type == a.type) &&
                (a.userAttr & s.whichAttr) == s.attr) {
              found.push_back(a.handle);
              break;
            }
          }
        }
        HostArt* block = nullptr;
        if (!found.empty()) {
          block = static_cast<HostArt*>(std::malloc(found.size() * sizeof(HostArt)));
          if (!block) return kHostOutOfMemoryErr;
          for (std::size_t i = 0; i < found.size(); ++i) block[i] = ToHandle<HostArt>(found[i]);
          S().matchLists.insert(block);
        }
        *matches = block;
        *count = static_cast<int32_t>(found.size());
        return kHostNoErr;
      });
    },
    [] {
      return HostCall("AI Matching Art Suite/DeselectAll", [&]() -> HostErr {
        Document* doc = CurrentDocument();
        if (!doc) return kHostNoDocumentErr;
        for (Art& a : doc->art) a.userAttr &= ~kHostArtSelected;
        return kHostNoErr;
      });
    },
};

const HostMdMemorySuite kMdMemory = {
    [](void* handle) {
      return HostCall("AI MdMemory Suite/DisposeHandle", [&]() -> HostErr {
        if (S().matchLists.erase(handle) != 1) return kHostBadParameterErr;
        std::free(handle);
        return kHostNoErr;
      });
    },
};

// ---- AI Art Suite ----

const HostArtSuite kArt = {
    [](int16_t type, int16_t paintOrder, HostArt prep, HostArt* art) {
      return HostCall("AI Art Suite/NewArt", [&]() -> HostErr {
        if (!art || type != kHostPathArt || paintOrder != kHostPlaceAboveAll || prep) {
          return kHostBadParameterErr;
        }
        Document* doc = CurrentDocument();
        if (!doc) return kHostNoDocumentErr;
        Art a;
        a.handle = S().NewHandle();
        a.type = type;
        doc->art.push_back(std::move(a));
        doc->modified = true;
        *art = ToHandle<HostArt>(doc->art.back().handle);
        return kHostNoErr;
      });
    },
    [](HostArt art) {
      return HostCall("AI Art Suite/DisposeArt", [&]() -> HostErr {
        Document* doc = nullptr;
        Art* a = FindArt(FromHandle(art), &doc);
        if (!a) return kHostBadParameterErr;
        if (a->userAttr & kHostArtLocked) return kHostArtLockedErr;
        doc->art.erase(doc->art.begin() + (a - doc->art.data()));
        doc->modified = true;
        return kHostNoErr;
      });
    },
    [](HostArt art, int32_t whichAttr, int32_t* attr) {
      return HostCall("AI Art Suite/GetArtUserAttr", [&]() -> HostErr {
        Art* a = FindArt(FromHandle(art));
        if (!a || !attr || (whichAttr & ~kKnownAttrs)) return kHostBadParameterErr;
        *attr = a->userAttr & whichAttr;
        return kHostNoErr;
      });
    },
    [](HostArt art, int32_t whichAttr, int32_t attr) {
      return HostCall("AI Art Suite/SetArtUserAttr", [&]() -> HostErr {
        Document* doc = nullptr;
        Art* a = FindArt(FromHandle(art), &doc);
        if (!a || (whichAttr & ~kKnownAttrs)) return kHostBadParameterErr;
        std::int32_t before = a->userAttr;
        a->userAttr = (a->userAttr & ~whichAttr) | (attr & whichAttr);
        // Selecting is no change of the document; locking, hiding and guides are.
        if ((before ^ a->userAttr) & ~kHostArtSelected) doc->modified = true;
        return kHostNoErr;
      });
    },
    [](HostArt art, HostDictionary* dictionary) {
      return HostCall("AI Art Suite/GetDictionary", [&]() -> HostErr {
        Document* doc = nullptr;
        Art* a = FindArt(FromHandle(art), &doc);
        if (!a || !dictionary) return kHostBadParameterErr;
        std::size_t ref = S().NewHandle();
        S().dictRefs[ref] = {doc->handle, a->handle};
        *dictionary = ToHandle<HostDictionary>(ref);
        return kHostNoErr;
      });
    },
    [](HostArt art, int16_t* type) {
      return HostCall("AI Art Suite/GetArtType", [&]() -> HostErr {
        Art* a = FindArt(FromHandle(art));
        if (!a || !type) return kHostBadParameterErr;
        *type = static_cast<int16_t>(a->type);
        return kHostNoErr;
      });
    },
};

// ---- AI Path Suite ----

// The path art `art`, or null (and `doc` untouched) for anything else.
Art* PathArt(HostArt art, Document** doc = nullptr) {
  Art* a = FindArt(FromHandle(art), doc);
  return a && a->type == kHostPathArt ? a : nullptr;
}

bool InRange(const Art& a, int16_t first, int16_t count) {
  return first >= 0 && count >= 0 &&
         static_cast<std::size_t>(first) + static_cast<std::size_t>(count) <= a.segments.size();
}

const HostPathSuite kPath = {
    [](HostArt path, int16_t count) {
      return HostCall("AI Path Suite/SetPathSegmentCount", [&]() -> HostErr {
        Document* doc = nullptr;
        Art* a = PathArt(path, &doc);
        if (!a || count < 0) return kHostBadParameterErr;
        a->segments.resize(static_cast<std::size_t>(count));
        doc->modified = true;
        return kHostNoErr;
      });
    },
    [](HostArt path, int16_t first, int16_t count, const HostPathSegment* segments) {
      return HostCall("AI Path Suite/SetPathSegments", [&]() -> HostErr {
        Document* doc = nullptr;
        Art* a = PathArt(path, &doc);
        if (!a || !InRange(*a, first, count) || (count > 0 && !segments)) {
          return kHostBadParameterErr;
        }
        for (int i = 0; i < count; ++i) {
          const HostPathSegment& s = segments[i];
          if (!Finite(s.p) || !Finite(s.in) || !Finite(s.out)) return kHostBadParameterErr;
        }
        for (int i = 0; i < count; ++i) {
          const HostPathSegment& s = segments[i];
          a->segments[static_cast<std::size_t>(first + i)] = {s.p, s.in, s.out, s.corner != 0};
        }
        doc->modified = true;
        return kHostNoErr;
      });
    },
    [](HostArt path, HostBoolean closed) {
      return HostCall("AI Path Suite/SetPathClosed", [&]() -> HostErr {
        Document* doc = nullptr;
        Art* a = PathArt(path, &doc);
        if (!a) return kHostBadParameterErr;
        a->closed = closed != 0;
        doc->modified = true;
        return kHostNoErr;
      });
    },
    [](HostArt path, int16_t* count) {
      return HostCall("AI Path Suite/GetPathSegmentCount", [&]() -> HostErr {
        Art* a = PathArt(path);
        if (!a || !count) return kHostBadParameterErr;
        *count = static_cast<int16_t>(a->segments.size());
        return kHostNoErr;
      });
    },
    [](HostArt path, int16_t first, int16_t count, HostPathSegment* segments) {
      return HostCall("AI Path Suite/GetPathSegments", [&]() -> HostErr {
        Art* a = PathArt(path);
        if (!a || !InRange(*a, first, count) || (count > 0 && !segments)) {
          return kHostBadParameterErr;
        }
        for (int i = 0; i < count; ++i) {
          const Segment& s = a->segments[static_cast<std::size_t>(first + i)];
          segments[i] = {s.p, s.in, s.out, static_cast<HostBoolean>(s.corner ? 1 : 0)};
        }
        return kHostNoErr;
      });
    },
    [](HostArt path, HostBoolean* closed) {
      return HostCall("AI Path Suite/GetPathClosed", [&]() -> HostErr {
        Art* a = PathArt(path);
        if (!a || !closed) return kHostBadParameterErr;
        *closed = a->closed ? 1 : 0;
        return kHostNoErr;
      });
    },
};

// ---- AI Artboard Suite ----

Document* ListDoc(HostArtboardList list) {
  auto it = S().artboardLists.find(FromHandle(list));
  return it == S().artboardLists.end() ? nullptr : FindDocument(it->second);
}

HostRealRect* Props(HostArtboardProps props) {
  auto it = S().artboardProps.find(FromHandle(props));
  return it == S().artboardProps.end() ? nullptr : &it->second;
}

bool ValidArtboard(const HostRealRect& r) {
  double w = r.right - r.left, h = r.top - r.bottom;
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) &&
         std::isfinite(r.bottom) && w > 0 && h > 0 && w <= kMaxSize && h <= kMaxSize;
}

const HostArtboardSuite kArtboard = {
    [](HostArtboardList* list) {
      return HostCall("AI Artboard Suite/GetArtboardList", [&]() -> HostErr {
        if (!list) return kHostBadParameterErr;
        Document* doc = CurrentDocument();
        if (!doc) return kHostNoDocumentErr;
        std::size_t h = S().NewHandle();
        S().artboardLists[h] = doc->handle;
        *list = ToHandle<HostArtboardList>(h);
        return kHostNoErr;
      });
    },
    [](HostArtboardList list) {
      return HostCall("AI Artboard Suite/ReleaseArtboardList", [&]() -> HostErr {
        return S().artboardLists.erase(FromHandle(list)) == 1 ? kHostNoErr : kHostBadParameterErr;
      });
    },
    [](HostArtboardList list, int32_t* count) {
      return HostCall("AI Artboard Suite/CountArtboards", [&]() -> HostErr {
        Document* doc = ListDoc(list);
        if (!doc || !count) return kHostBadParameterErr;
        *count = static_cast<int32_t>(doc->artboards.size());
        return kHostNoErr;
      });
    },
    [](HostArtboardList list, int32_t index, HostArtboardProps* props) {
      return HostCall("AI Artboard Suite/GetArtboardProperties", [&]() -> HostErr {
        Document* doc = ListDoc(list);
        if (!doc || !props || index < 0 ||
            static_cast<std::size_t>(index) >= doc->artboards.size()) {
          return kHostBadParameterErr;
        }
        std::size_t h = S().NewHandle();
        S().artboardProps[h] = doc->artboards[static_cast<std::size_t>(index)];
        *props = ToHandle<HostArtboardProps>(h);
        return kHostNoErr;
      });
    },
    [](HostArtboardProps props) {
      return HostCall("AI Artboard Suite/DisposeArtboardProperties", [&]() -> HostErr {
        return S().artboardProps.erase(FromHandle(props)) == 1 ? kHostNoErr : kHostBadParameterErr;
      });
    },
    [](HostArtboardProps props, HostRealRect* rect) {
      return HostCall("AI Artboard Suite/GetPosition", [&]() -> HostErr {
        HostRealRect* r = Props(props);
        if (!r || !rect) return kHostBadParameterErr;
        *rect = *r;
        return kHostNoErr;
      });
    },
    [](HostArtboardProps props, const HostRealRect* rect) {
      return HostCall("AI Artboard Suite/SetPosition", [&]() -> HostErr {
        HostRealRect* r = Props(props);
        if (!r || !rect || !ValidArtboard(*rect)) return kHostBadParameterErr;
        *r = *rect;
        return kHostNoErr;
      });
    },
    [](HostArtboardList list, int32_t index, HostArtboardProps props) {
      return HostCall("AI Artboard Suite/Update", [&]() -> HostErr {
        Document* doc = ListDoc(list);
        HostRealRect* r = Props(props);
        if (!doc || !r || index < 0 || static_cast<std::size_t>(index) >= doc->artboards.size()) {
          return kHostBadParameterErr;
        }
        doc->artboards[static_cast<std::size_t>(index)] = *r;
        doc->modified = true;
        return kHostNoErr;
      });
    },
};

// ---- AI Action Manager Suite ----

std::vector<ActionParam>* Block(HostActionParams params) {
  auto it = S().paramBlocks.find(FromHandle(params));
  return it == S().paramBlocks.end() ? nullptr : &it->second;
}

// Sets `key` in the block: in place when it is there, else at the end.
HostErr SetParam(HostActionParams params, const ActionParam& value) {
  std::vector<ActionParam>* block = Block(params);
  if (!block) return kHostBadParameterErr;
  for (ActionParam& p : *block) {
    if (p.key == value.key) {
      p = value;
      return kHostNoErr;
    }
  }
  block->push_back(value);
  return kHostNoErr;
}

const HostActionManagerSuite kActionManager = {
    [](HostActionParams* params) {
      return HostCall("AI Action Manager Suite/NewParamBlock", [&]() -> HostErr {
        if (!params) return kHostBadParameterErr;
        std::size_t h = S().NewHandle();
        S().paramBlocks[h];
        *params = ToHandle<HostActionParams>(h);
        return kHostNoErr;
      });
    },
    [](HostActionParams params) {
      return HostCall("AI Action Manager Suite/DisposeParamBlock", [&]() -> HostErr {
        return S().paramBlocks.erase(FromHandle(params)) == 1 ? kHostNoErr : kHostBadParameterErr;
      });
    },
    [](HostActionParams params, int32_t key, int32_t value) {
      return HostCall("AI Action Manager Suite/SetInteger", [&]() -> HostErr {
        ActionParam p;
        p.key = key;
        p.kind = ActionParam::kInteger;
        p.integer = value;
        return SetParam(params, p);
      });
    },
    [](HostActionParams params, int32_t key, double value) {
      return HostCall("AI Action Manager Suite/SetReal", [&]() -> HostErr {
        ActionParam p;
        p.key = key;
        p.kind = ActionParam::kReal;
        p.real = value;
        return std::isfinite(value) ? SetParam(params, p) : kHostBadParameterErr;
      });
    },
    [](HostActionParams params, int32_t key, HostBoolean value) {
      return HostCall("AI Action Manager Suite/SetBoolean", [&]() -> HostErr {
        ActionParam p;
        p.key = key;
        p.kind = ActionParam::kBoolean;
        p.boolean = value != 0;
        return SetParam(params, p);
      });
    },
    [](HostActionParams params, int32_t key, const char* value) {
      return HostCall("AI Action Manager Suite/SetString", [&]() -> HostErr {
        if (!value) return kHostBadParameterErr;
        ActionParam p;
        p.key = key;
        p.kind = ActionParam::kString;
        p.text = value;
        return SetParam(params, p);
      });
    },
    [](HostActionParams params, int32_t key, const char* name, int32_t value) {
      return HostCall("AI Action Manager Suite/SetEnumerated", [&]() -> HostErr {
        if (!name) return kHostBadParameterErr;
        ActionParam p;
        p.key = key;
        p.kind = ActionParam::kEnumerated;
        p.text = name;
        p.integer = value;
        return SetParam(params, p);
      });
    },
    [](const char* name, int32_t dialogMode, HostActionParams params) {
      return HostCall("AI Action Manager Suite/PlayAction", [&]() -> HostErr {
        const std::vector<ActionParam>* block = nullptr;
        if (params) {
          block = Block(params);
          if (!block) return kHostBadParameterErr;
        }
        return PlayHostAction(name, dialogMode, block);
      });
    },
};

// ---- Override AI Color Conversion Suite ----

const HostColorConversionSuite kColor = {
    [](const void* bytes, uint32_t length, HostColorProfile* profile) {
      return HostCall("Override AI Color Conversion Suite/CreateProfileFromBytes",
                      [&]() -> HostErr {
                        if (!bytes || !profile) return kHostBadParameterErr;
                        Profile p;
                        if (!ReadProfile(bytes, length, p)) return kHostBadProfileErr;
                        std::size_t h = S().NewHandle();
                        S().profiles[h] = std::move(p);
                        *profile = ToHandle<HostColorProfile>(h);
                        return kHostNoErr;
                      });
    },
    [](HostColorProfile profile) {
      return HostCall("Override AI Color Conversion Suite/DisposeProfile", [&]() -> HostErr {
        return S().profiles.erase(FromHandle(profile)) == 1 ? kHostNoErr : kHostBadParameterErr;
      });
    },
};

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
