// The document, document-list, dictionary, matching-art, MdMemory, art,
// path, artboard, action-manager and colour suites, over the document store
// of Documents.h. Each operation goes through HostCall (counted, recorded,
// open to the fault options), checks every handle and pointer it is given,
// and changes nothing when it answers an error.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Actions.h"
#include "ColorProfiles.h"
#include "Documents.h"
#include "HostState.h"
#include "Suites.h"

namespace host {
namespace {

// Both coordinates must be finite; a NaN or an infinity in either fails.
bool IsFinite(const HostRealPoint& p) { return std::isfinite(p.h) && std::isfinite(p.v); }

// Whether `index` is an index into a list of `size`.
bool IsIndexInto(int32_t index, std::size_t size) {
  // A negative index is rejected before the cast, so it cannot wrap into a large unsigned value:
  // -1 with size 3 gives false.
  return index >= 0 && static_cast<std::size_t>(index) < size;
}

// Keeps `object` in `objects` (a map of the document store) under a new
// handle and answers the handle.
template <class Handle, class Objects, class Object>
Handle HandOut(Objects& objects, Object&& object) {
  // Handles come from the document store's single counter, so objects of every kind handed out
  // here get distinct handles; the object is moved in when passed as an rvalue.
  std::size_t handle = Docs().NewHandle();
  objects[handle] = std::forward<Object>(object);
  return ToHandle<Handle>(handle);
}

// ---- AI Document Suite, AI Document List Suite ----

Document* DocumentOf(HostDocument document) { return FindDocument(FromHandle(document)); }

// Document handles are the documents' own handles in the store; DocumentOf turns a handle back
// into a document, or null once it is gone.
const HostDocumentSuite kDocument = {
    .GetCurrentDocument =
        [](HostDocument* document) {
          return HostCall("AI Document Suite/GetCurrentDocument", [&]() -> HostErr {
            if (!document) return kHostBadParameterErr;
            // Having no current document is answered with its own error instead of a bad
            // parameter.
            Document* doc = CurrentDocument();
            if (!doc) return kHostNoDocumentErr;
            *document = ToHandle<HostDocument>(doc->handle);
            return kHostNoErr;
          });
        },
    .GetDocumentFile =
        [](HostDocument document, HostFilePath* file) {
          return HostCall("AI Document Suite/GetDocumentFile", [&]() -> HostErr {
            Document* doc = DocumentOf(document);
            // The path is the document's file path, or its title when the path is empty; each call
            // makes a new path object that the caller must dispose.
            if (!doc || !file) return kHostBadParameterErr;
            *file = NewPathObject(doc->path.empty() ? doc->title : doc->path);
            return kHostNoErr;
          });
        },
    .GetPageSize =
        [](HostDocument document, HostRealPoint* size) {
          return HostCall("AI Document Suite/GetPageSize", [&]() -> HostErr {
            Document* doc = DocumentOf(document);
            // The page size is copied out as stored; nothing here rescales it.
            if (!doc || !size) return kHostBadParameterErr;
            *size = doc->pageSize;
            return kHostNoErr;
          });
        },
    .SetModified =
        [](HostDocument document, HostBoolean modified) {
          return HostCall("AI Document Suite/SetModified", [&]() -> HostErr {
            Document* doc = DocumentOf(document);
            if (!doc) return kHostBadParameterErr;
            // Any non-zero value counts as modified.
            doc->modified = modified != 0;
            return kHostNoErr;
          });
        },
    .GetDictionary =
        [](HostDocument document, HostDictionary* dictionary) {
          return HostCall("AI Document Suite/GetDictionary", [&]() -> HostErr {
            Document* doc = DocumentOf(document);
            // Each call hands out a new reference holding the document handle and 0 in the art
            // slot, whereas the Art suite's GetDictionary puts the art's handle there.
            if (!doc || !dictionary) return kHostBadParameterErr;
            *dictionary = HandOut<HostDictionary>(Docs().dictRefs, DictRef{doc->handle, 0});
            return kHostNoErr;
          });
        },
    .SetWorkingSpaceProfiles =
        [](HostDocument document, HostColorProfile rgb, HostColorProfile cmyk,
           HostColorProfile gray) {
          return HostCall("AI Document Suite/SetWorkingSpaceProfiles", [&]() -> HostErr {
            Document* doc = DocumentOf(document);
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
              // A null handle leaves that space's profile as it was.
              if (!s.handle) continue;
              auto it = Docs().profiles.find(FromHandle(s.handle));
              if (it == Docs().profiles.end()) return kHostBadParameterErr;
              // A profile of the wrong space is refused, for example a CMYK profile passed as
              // `rgb`.
              if (it->second.space != s.space) return kHostBadProfileErr;
              s.profile = &it->second;
            }
            // Writing starts only after all three handles have passed, so a bad `gray` handle
            // leaves a valid `rgb` unapplied.
            for (Slot& s : slots) {
              if (!s.profile) continue;
              *s.target = *s.profile;
              // The document is marked modified only when at least one profile is applied; three
              // null handles change nothing.
              doc->modified = true;
            }
            return kHostNoErr;
          });
        },
    .SyncDocument =
        [](HostDocument document) {
          return HostCall("AI Document Suite/SyncDocument", [&]() -> HostErr {
            // Syncing only checks that the handle names a live document; nothing else changes.
            return DocumentOf(document) ? kHostNoErr : kHostBadParameterErr;
          });
        },
    .RedrawDocument =
        [](HostDocument document) {
          // Redrawing, like syncing, only checks the handle.
          return HostCall("AI Document Suite/RedrawDocument", [&]() -> HostErr {
            return DocumentOf(document) ? kHostNoErr : kHostBadParameterErr;
          });
        },
};

const HostDocumentListSuite kDocumentList = {
    .NewDocument =
        [](const HostNewDocumentPreset* preset, const char* presetName, int32_t dialogMode,
           HostDocument* document) {
          return HostCall("AI Document List Suite/NewDocument", [&]() -> HostErr {
            // Besides the two pointers, the dialog mode must be 0, kHostDialogOn or
            // kHostDialogNone; any other value is refused.
            if (!preset || !document ||
                (dialogMode != 0 && dialogMode != kHostDialogOn && dialogMode != kHostDialogNone)) {
              return kHostBadParameterErr;
            }
            // `!(x > 0)` also refuses NaN.
            if (!(preset->width > 0) || !(preset->height > 0) || preset->width > kMaxPageSide ||
                preset->height > kMaxPageSide) {
              // Each side must lie in (0, kMaxPageSide], so 0, a negative side, NaN or a side
              // beyond the limit is refused before anything is made.
              return kHostBadParameterErr;
            }
            std::string title;
            // The title is optional, but when given it must be a live text object, and its text is
            // copied.
            if (preset->title) {
              if (!UnicodeObjectText(preset->title, title)) return kHostBadParameterErr;
            }
            (void)presetName;  // the host has no stored presets: every name gives the defaults
            // The document is built from the title and the page size, then stored whole through
            // AddDocument, whose stored handle is what the caller gets.
            Document doc = MakeDocument(title, preset->width, preset->height);
            doc.settings = *preset;
            // The copied preset drops the caller's title handle, since that text object may be
            // disposed later; the title itself was already copied.
            doc.settings.title = nullptr;
            *document = ToHandle<HostDocument>(AddDocument(std::move(doc)).handle);
            return kHostNoErr;
          });
        },
    .CountDocuments =
        [](int32_t* count) {
          return HostCall("AI Document List Suite/CountDocuments", [&]() -> HostErr {
            // The count is the number of open documents in the store.
            if (!count) return kHostBadParameterErr;
            *count = static_cast<int32_t>(Docs().documents.size());
            return kHostNoErr;
          });
        },
    .GetNthDocument =
        [](int32_t index, HostDocument* document) {
          return HostCall("AI Document List Suite/GetNthDocument", [&]() -> HostErr {
            const std::vector<Document>& documents = Docs().documents;
            // Unlike handles, the index here is 0-based: with two documents, 0 and 1 are valid and
            // 2 is refused.
            if (!document || !IsIndexInto(index, documents.size())) return kHostBadParameterErr;
            *document = ToHandle<HostDocument>(documents[static_cast<std::size_t>(index)].handle);
            return kHostNoErr;
          });
        },
};

// ---- AI Dictionary Suite ----

const std::string* KeyName(HostDictKey key) {
  // Key handles are 1-based positions in Docs().keys; keys are only ever appended, so a key handle
  // keeps naming the same name.
  const std::vector<std::string>& keys = Docs().keys;
  std::size_t i = FromHandle(key);
  return i >= 1 && i <= keys.size() ? &keys[i - 1] : nullptr;
}

// The entry of `kind` under `key`: kHostNoSuchKeyErr when there is none (or
// one of another kind), kHostBadParameterErr for a bad handle.
HostErr FindEntry(HostDictionary dictionary, HostDictKey key, DictEntry::Kind kind,
                  DictEntry*& entry) {
  Dictionary* dict = FindDictionary(FromHandle(dictionary));
  const std::string* name = KeyName(key);
  // A bad dictionary or key handle is a bad parameter, which keeps it apart from a missing entry.
  if (!dict || !name) return kHostBadParameterErr;
  auto it = dict->find(*name);
  // An entry of another kind counts as missing, so reading a boolean entry as binary answers
  // kHostNoSuchKeyErr.
  if (it == dict->end() || it->second.kind != kind) return kHostNoSuchKeyErr;
  entry = &it->second;
  return kHostNoErr;
}

// Marks the document that owns a dictionary reference as modified.
void MarkOwnerModified(HostDictionary dictionary) {
  // An unknown reference, or one whose document has been closed, marks nothing.
  auto it = Docs().dictRefs.find(FromHandle(dictionary));
  if (it == Docs().dictRefs.end()) return;
  if (Document* doc = FindDocument(it->second.document)) doc->modified = true;
}

// Sets `entry` under `key`, replacing whatever the key held.
HostErr PutEntry(HostDictionary dictionary, HostDictKey key, DictEntry entry) {
  Dictionary* dict = FindDictionary(FromHandle(dictionary));
  const std::string* name = KeyName(key);
  if (!dict || !name) return kHostBadParameterErr;
  (*dict)[*name] = std::move(entry);
  // Any successful write marks the owner modified, even one that stores the value already there.
  MarkOwnerModified(dictionary);
  return kHostNoErr;
}

const HostDictionarySuite kDictionary = {
    .Key =
        [](const char* name, HostDictKey* key) {
          return HostCall("AI Dictionary Suite/Key", [&]() -> HostErr {
            // An empty name is refused along with a null one.
            if (!name || !*name || !key) return kHostBadParameterErr;
            std::vector<std::string>& keys = Docs().keys;
            std::size_t i = 0;
            while (i < keys.size() && keys[i] != name) ++i;
            // Names are interned: asking for "a", "b", "a" gives handles 1, 2, 1, found by a
            // linear search.
            if (i == keys.size()) keys.push_back(name);
            *key = ToHandle<HostDictKey>(i + 1);
            return kHostNoErr;
          });
        },
    .GetBinaryEntry =
        [](HostDictionary dictionary, HostDictKey key, void* buffer, size_t* size) {
          return HostCall("AI Dictionary Suite/GetBinaryEntry", [&]() -> HostErr {
            // `size` is required in both modes, querying and copying.
            if (!size) return kHostBadParameterErr;
            DictEntry* entry = nullptr;
            HostErr err = FindEntry(dictionary, key, DictEntry::kBinary, entry);
            if (err != kHostNoErr) return err;
            // A null buffer asks for the size: `size` is set to the full byte count and nothing is
            // copied.
            if (!buffer) {
              *size = entry->bytes.size();
            } else {
              // With a buffer, at most `*size` bytes are copied and the call still succeeds: 10
              // stored bytes with *size 4 copy 4 and leave *size at 4, so callers query the size
              // first.
              std::size_t n = std::min(*size, entry->bytes.size());
              // The copy is skipped when nothing is to be copied.
              if (n) std::memcpy(buffer, entry->bytes.data(), n);
              *size = n;
            }
            return kHostNoErr;
          });
        },
    .SetBinaryEntry =
        [](HostDictionary dictionary, HostDictKey key, const void* bytes, size_t size) {
          return HostCall("AI Dictionary Suite/SetBinaryEntry", [&]() -> HostErr {
            // Null bytes are allowed only with size 0, and entries above 1 << 30 bytes are
            // refused.
            if ((!bytes && size) || size > (std::size_t{1} << 30)) return kHostBadParameterErr;
            DictEntry entry;
            // The bytes go into a std::string with an explicit length, so embedded zero bytes are
            // kept.
            entry.bytes.assign(static_cast<const char*>(bytes), size);
            // Writing replaces whatever entry held the key, whatever its kind.
            return PutEntry(dictionary, key, std::move(entry));
          });
        },
    .GetBooleanEntry =
        [](HostDictionary dictionary, HostDictKey key, HostBoolean* value) {
          return HostCall("AI Dictionary Suite/GetBooleanEntry", [&]() -> HostErr {
            // The output pointer is checked before the lookup, so a null `value` answers a bad
            // parameter even for a missing key.
            if (!value) return kHostBadParameterErr;
            DictEntry* entry = nullptr;
            HostErr err = FindEntry(dictionary, key, DictEntry::kBoolean, entry);
            if (err != kHostNoErr) return err;
            *value = entry->flag ? 1 : 0;
            return kHostNoErr;
          });
        },
    .SetBooleanEntry =
        [](HostDictionary dictionary, HostDictKey key, HostBoolean value) {
          return HostCall("AI Dictionary Suite/SetBooleanEntry", [&]() -> HostErr {
            // Any non-zero value is stored as true, and a boolean replaces any earlier entry of
            // another kind.
            return PutEntry(dictionary, key, {.kind = DictEntry::kBoolean, .flag = value != 0});
          });
        },
    .Release =
        [](HostDictionary dictionary) {
          // A reference outlives the art it names: releasing it is still right.
          return HostCall("AI Dictionary Suite/Release",
                          [&] { return ReleaseObject(Docs().dictRefs, dictionary); });
        },
};

// ---- AI Matching Art Suite, AI MdMemory Suite ----

const HostMatchingArtSuite kMatchingArt = {
    .GetMatchingArt =
        [](const HostArtMatch* rules, int16_t numRules, HostArt** matches, int32_t* count) {
          return HostCall("AI Matching Art Suite/GetMatchingArt", [&]() -> HostErr {
            // At least one rule is required; the rules are read as an array of `numRules` entries.
            if (!rules || numRules <= 0 || !matches || !count) return kHostBadParameterErr;
            Document* doc = CurrentDocument();
            if (!doc) return kHostNoDocumentErr;
            std::vector<std::size_t> found;
            // Art is scanned in the document's order, and `break` keeps art that meets several
            // rules from being listed twice.
            for (const Art& a : doc->art) {
              for (int i = 0; i < numRules; ++i) {
                const HostArtMatch& rule = rules[i];
                // A rule matches when its type is any-art or the art's type, and the art's
                // attributes masked by whichAttr equal attr: whichAttr = attr = selected finds
                // selected art, while attr 0 finds unselected art.
                if ((rule.type == kHostAnyArt || rule.type == a.type) &&
                    (a.userAttr & rule.whichAttr) == rule.attr) {
                  found.push_back(a.handle);
                  break;
                }
              }
            }
            HostArt* block = nullptr;
            // No matches gives a null block and count 0, and nothing is recorded, so there is
            // nothing for DisposeHandle to take back.
            if (!found.empty()) {
              block = static_cast<HostArt*>(std::malloc(found.size() * sizeof(HostArt)));
              if (!block) return kHostOutOfMemoryErr;
              for (std::size_t i = 0; i < found.size(); ++i) {
                block[i] = ToHandle<HostArt>(found[i]);
              }
              // Only blocks recorded here can later be freed through DisposeHandle.
              Docs().matchLists.insert(block);
            }
            *matches = block;
            *count = static_cast<int32_t>(found.size());
            return kHostNoErr;
          });
        },
    .DeselectAll =
        [] {
          return HostCall("AI Matching Art Suite/DeselectAll", [&]() -> HostErr {
            Document* doc = CurrentDocument();
            if (!doc) return kHostNoDocumentErr;
            // Clearing the selection does not mark the document modified, just as selection
            // changes do not in SetArtUserAttr.
            for (Art& a : doc->art) a.userAttr &= ~kHostArtSelected;
            return kHostNoErr;
          });
        },
};

const HostMdMemorySuite kMdMemory = {
    .DisposeHandle =
        [](void* handle) {
          return HostCall("AI MdMemory Suite/DisposeHandle", [&]() -> HostErr {
            // Only a block recorded by GetMatchingArt is freed; disposing it a second time, or
            // passing null, answers a bad parameter.
            if (Docs().matchLists.erase(handle) != 1) return kHostBadParameterErr;
            std::free(handle);
            return kHostNoErr;
          });
        },
};

// ---- AI Art Suite, AI Path Suite ----

const HostArtSuite kArt = {
    .NewArt =
        [](int16_t type, int16_t paintOrder, HostArt prep, HostArt* art) {
          return HostCall("AI Art Suite/NewArt", [&]() -> HostErr {
            // Only path art placed above all, with no prep art, is accepted.
            if (!art || type != kHostPathArt || paintOrder != kHostPlaceAboveAll || prep) {
              return kHostBadParameterErr;
            }
            Document* doc = CurrentDocument();
            if (!doc) return kHostNoDocumentErr;
            Art a;
            // The art handle comes from the store's shared counter, so it never clashes with
            // dictionary, list or profile handles.
            a.handle = Docs().NewHandle();
            a.type = type;
            doc->art.push_back(std::move(a));
            doc->modified = true;
            *art = ToHandle<HostArt>(doc->art.back().handle);
            return kHostNoErr;
          });
        },
    .DisposeArt =
        [](HostArt art) {
          return HostCall("AI Art Suite/DisposeArt", [&]() -> HostErr {
            Document* doc = nullptr;
            // FindArt searches every document, not only the current one, and also reports the
            // document that owns the art.
            Art* a = FindArt(FromHandle(art), &doc);
            if (!a) return kHostBadParameterErr;
            // Locked art is refused with its own error, and nothing is removed.
            if (a->userAttr & kHostArtLocked) return kHostArtLockedErr;
            // The vector index is the pointer's offset into the art array; erasing shifts the
            // later art, so pointers into the array are stale afterwards, while lookups by handle
            // still work.
            doc->art.erase(doc->art.begin() + (a - doc->art.data()));
            doc->modified = true;
            return kHostNoErr;
          });
        },
    .GetArtUserAttr =
        [](HostArt art, int32_t whichAttr, int32_t* attr) {
          return HostCall("AI Art Suite/GetArtUserAttr", [&]() -> HostErr {
            Art* a = FindArt(FromHandle(art));
            // Asking for any bit outside kKnownArtAttrs is refused.
            if (!a || !attr || (whichAttr & ~kKnownArtAttrs)) return kHostBadParameterErr;
            *attr = a->userAttr & whichAttr;
            return kHostNoErr;
          });
        },
    .SetArtUserAttr =
        [](HostArt art, int32_t whichAttr, int32_t attr) {
          return HostCall("AI Art Suite/SetArtUserAttr", [&]() -> HostErr {
            Document* doc = nullptr;
            Art* a = FindArt(FromHandle(art), &doc);
            if (!a || (whichAttr & ~kKnownArtAttrs)) return kHostBadParameterErr;
            // The old value is kept to tell which bits actually changed.
            std::int32_t before = a->userAttr;
            // Only the bits in whichAttr change: userAttr 0b101 with whichAttr 0b011 and attr
            // 0b010 becomes 0b110.
            a->userAttr = (a->userAttr & ~whichAttr) | (attr & whichAttr);
            // Selecting is no change of the document; locking, hiding and guides are.
            if ((before ^ a->userAttr) & ~kHostArtSelected) doc->modified = true;
            return kHostNoErr;
          });
        },
    .GetDictionary =
        [](HostArt art, HostDictionary* dictionary) {
          return HostCall("AI Art Suite/GetDictionary", [&]() -> HostErr {
            Document* doc = nullptr;
            Art* a = FindArt(FromHandle(art), &doc);
            // The reference holds the owning document and the art's handle; each call hands out a
            // new reference.
            if (!a || !dictionary) return kHostBadParameterErr;
            *dictionary = HandOut<HostDictionary>(Docs().dictRefs, DictRef{doc->handle, a->handle});
            return kHostNoErr;
          });
        },
    .GetArtType =
        [](HostArt art, int16_t* type) {
          return HostCall("AI Art Suite/GetArtType", [&]() -> HostErr {
            Art* a = FindArt(FromHandle(art));
            if (!a || !type) return kHostBadParameterErr;
            *type = static_cast<int16_t>(a->type);
            return kHostNoErr;
          });
        },
};

// The path art `art`, or null (and `doc` untouched) for anything else.
Art* PathArt(HostArt art, Document** doc = nullptr) {
  // Art of any other type is treated like a bad handle, so the path operations refuse it.
  Art* a = FindArt(FromHandle(art), doc);
  return a && a->type == kHostPathArt ? a : nullptr;
}

// Whether segments [first, first + count) are segments of `a`.
bool SegmentsInRange(const Art& a, int16_t first, int16_t count) {
  // Signs are checked first and the sum is taken in size_t, so it cannot overflow: with 4
  // segments, first 3 count 1 passes while first 3 count 2 fails.
  return first >= 0 && count >= 0 &&
         static_cast<std::size_t>(first) + static_cast<std::size_t>(count) <= a.segments.size();
}

const HostPathSuite kPath = {
    .SetPathSegmentCount =
        [](HostArt path, int16_t count) {
          return HostCall("AI Path Suite/SetPathSegmentCount", [&]() -> HostErr {
            Document* doc = nullptr;
            Art* a = PathArt(path, &doc);
            if (!a || count < 0) return kHostBadParameterErr;
            // Growing appends default segments, and shrinking drops segments from the end.
            a->segments.resize(static_cast<std::size_t>(count));
            doc->modified = true;
            return kHostNoErr;
          });
        },
    .SetPathSegments =
        [](HostArt path, int16_t first, int16_t count, const HostPathSegment* segments) {
          return HostCall("AI Path Suite/SetPathSegments", [&]() -> HostErr {
            Document* doc = nullptr;
            Art* a = PathArt(path, &doc);
            // A zero count needs no segment array, while any other count does.
            if (!a || !SegmentsInRange(*a, first, count) || (count > 0 && !segments)) {
              return kHostBadParameterErr;
            }
            // Every segment is checked before any is written, so one non-finite point leaves the
            // whole path unchanged.
            for (int i = 0; i < count; ++i) {
              const HostPathSegment& s = segments[i];
              if (!IsFinite(s.p) || !IsFinite(s.in) || !IsFinite(s.out)) {
                return kHostBadParameterErr;
              }
            }
            for (int i = 0; i < count; ++i) {
              const HostPathSegment& s = segments[i];
              // Segments are written starting at `first`, and any non-zero corner value counts as
              // a corner.
              a->segments[static_cast<std::size_t>(first + i)] = {s.p, s.in, s.out, s.corner != 0};
            }
            doc->modified = true;
            return kHostNoErr;
          });
        },
    .SetPathClosed =
        [](HostArt path, HostBoolean closed) {
          return HostCall("AI Path Suite/SetPathClosed", [&]() -> HostErr {
            Document* doc = nullptr;
            Art* a = PathArt(path, &doc);
            if (!a) return kHostBadParameterErr;
            // Any non-zero value closes the path, and the document is marked modified even when
            // nothing changed.
            a->closed = closed != 0;
            doc->modified = true;
            return kHostNoErr;
          });
        },
    .GetPathSegmentCount =
        [](HostArt path, int16_t* count) {
          return HostCall("AI Path Suite/GetPathSegmentCount", [&]() -> HostErr {
            Art* a = PathArt(path);
            // The count is narrowed to int16_t, the type the suite uses for segment indices.
            if (!a || !count) return kHostBadParameterErr;
            *count = static_cast<int16_t>(a->segments.size());
            return kHostNoErr;
          });
        },
    .GetPathSegments =
        [](HostArt path, int16_t first, int16_t count, HostPathSegment* segments) {
          return HostCall("AI Path Suite/GetPathSegments", [&]() -> HostErr {
            Art* a = PathArt(path);
            if (!a || !SegmentsInRange(*a, first, count) || (count > 0 && !segments)) {
              return kHostBadParameterErr;
            }
            for (int i = 0; i < count; ++i) {
              // The range check above keeps first + i inside the stored segments.
              const Segment& s = a->segments[static_cast<std::size_t>(first + i)];
              segments[i] = {s.p, s.in, s.out, static_cast<HostBoolean>(s.corner ? 1 : 0)};
            }
            return kHostNoErr;
          });
        },
    .GetPathClosed =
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

// The document an artboard list was taken from; null for a bad list or a
// closed document.
Document* DocumentOfList(HostArtboardList list) {
  // A list records only the handle of the document it was taken from, so closing that document
  // leaves the list answering null.
  auto it = Docs().artboardLists.find(FromHandle(list));
  return it == Docs().artboardLists.end() ? nullptr : FindDocument(it->second);
}

// The rectangle a properties object holds; null for a bad handle.
HostRealRect* RectOfProperties(HostArtboardProps props) {
  auto it = Docs().artboardProps.find(FromHandle(props));
  return it == Docs().artboardProps.end() ? nullptr : &it->second;
}

bool ValidArtboard(const HostRealRect& r) {
  // Width is right minus left and height is top minus bottom, so top lies above bottom: left 0,
  // right 100, top 50, bottom 0 is a valid 100 by 50 board, while top below bottom is refused.
  double w = r.right - r.left, h = r.top - r.bottom;
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) &&
         std::isfinite(r.bottom) && w > 0 && h > 0 && w <= kMaxPageSide && h <= kMaxPageSide;
}

const HostArtboardSuite kArtboard = {
    .GetArtboardList =
        [](HostArtboardList* list) {
          return HostCall("AI Artboard Suite/GetArtboardList", [&]() -> HostErr {
            // Each call hands out a new list tied to the current document at the moment of the
            // call.
            if (!list) return kHostBadParameterErr;
            Document* doc = CurrentDocument();
            if (!doc) return kHostNoDocumentErr;
            *list = HandOut<HostArtboardList>(Docs().artboardLists, doc->handle);
            return kHostNoErr;
          });
        },
    .ReleaseArtboardList =
        [](HostArtboardList list) {
          return HostCall("AI Artboard Suite/ReleaseArtboardList",
                          [&] { return ReleaseObject(Docs().artboardLists, list); });
        },
    .CountArtboards =
        [](HostArtboardList list, int32_t* count) {
          return HostCall("AI Artboard Suite/CountArtboards", [&]() -> HostErr {
            Document* doc = DocumentOfList(list);
            if (!doc || !count) return kHostBadParameterErr;
            *count = static_cast<int32_t>(doc->artboards.size());
            return kHostNoErr;
          });
        },
    .GetArtboardProperties =
        [](HostArtboardList list, int32_t index, HostArtboardProps* props) {
          return HostCall("AI Artboard Suite/GetArtboardProperties", [&]() -> HostErr {
            Document* doc = DocumentOfList(list);
            if (!doc || !props || !IsIndexInto(index, doc->artboards.size())) {
              return kHostBadParameterErr;
            }
            *props = HandOut<HostArtboardProps>(Docs().artboardProps,
                                                doc->artboards[static_cast<std::size_t>(index)]);
            return kHostNoErr;
          });
        },
    .DisposeArtboardProperties =
        [](HostArtboardProps props) {
          return HostCall("AI Artboard Suite/DisposeArtboardProperties",
                          [&] { return ReleaseObject(Docs().artboardProps, props); });
        },
    .GetPosition =
        [](HostArtboardProps props, HostRealRect* rect) {
          return HostCall("AI Artboard Suite/GetPosition", [&]() -> HostErr {
            // The rectangle returned is the properties' own copy, which may already differ from
            // the document after SetPosition.
            HostRealRect* r = RectOfProperties(props);
            if (!r || !rect) return kHostBadParameterErr;
            *rect = *r;
            return kHostNoErr;
          });
        },
    .SetPosition =
        [](HostArtboardProps props, const HostRealRect* rect) {
          return HostCall("AI Artboard Suite/SetPosition", [&]() -> HostErr {
            HostRealRect* r = RectOfProperties(props);
            // The new rectangle is validated and stored only in the properties object; the
            // document is untouched.
            if (!r || !rect || !ValidArtboard(*rect)) return kHostBadParameterErr;
            *r = *rect;
            return kHostNoErr;
          });
        },
    .Update =
        [](HostArtboardList list, int32_t index, HostArtboardProps props) {
          return HostCall("AI Artboard Suite/Update", [&]() -> HostErr {
            Document* doc = DocumentOfList(list);
            HostRealRect* r = RectOfProperties(props);
            // The list's document, the properties and the index are all checked before the board
            // changes; the properties stay live afterwards and can be reused.
            if (!doc || !r || !IsIndexInto(index, doc->artboards.size())) {
              return kHostBadParameterErr;
            }
            // The usual order is GetArtboardProperties, then SetPosition, then Update, which
            // writes the rectangle back to the board.
            doc->artboards[static_cast<std::size_t>(index)] = *r;
            doc->modified = true;
            return kHostNoErr;
          });
        },
};

// ---- AI Action Manager Suite ----

std::vector<ActionParam>* ParamBlockOf(HostActionParams params) {
  // A parameter block is an ordered list of parameters kept in the store under its handle.
  auto it = Docs().paramBlocks.find(FromHandle(params));
  return it == Docs().paramBlocks.end() ? nullptr : &it->second;
}

// Sets `value.key` in the block: in place when it is there, else at the end.
HostErr SetParam(HostActionParams params, const ActionParam& value) {
  // A key that is already present is replaced in place, keeping its position but possibly changing
  // its kind; a new key is appended, so the block keeps first-set order.
  std::vector<ActionParam>* block = ParamBlockOf(params);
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
    .NewParamBlock =
        [](HostActionParams* params) {
          return HostCall("AI Action Manager Suite/NewParamBlock", [&]() -> HostErr {
            if (!params) return kHostBadParameterErr;
            *params = HandOut<HostActionParams>(Docs().paramBlocks, std::vector<ActionParam>());
            return kHostNoErr;
          });
        },
    .DisposeParamBlock =
        [](HostActionParams params) {
          return HostCall("AI Action Manager Suite/DisposeParamBlock",
                          [&] { return ReleaseObject(Docs().paramBlocks, params); });
        },
    .SetInteger =
        [](HostActionParams params, int32_t key, int32_t value) {
          return HostCall("AI Action Manager Suite/SetInteger", [&]() -> HostErr {
            // Integers need no check, so only the block handle can fail.
            return SetParam(params, {.key = key, .kind = ActionParam::kInteger, .integer = value});
          });
        },
    .SetReal =
        [](HostActionParams params, int32_t key, double value) {
          return HostCall("AI Action Manager Suite/SetReal", [&]() -> HostErr {
            // A NaN or infinite real is refused and the block is unchanged.
            if (!std::isfinite(value)) return kHostBadParameterErr;
            return SetParam(params, {.key = key, .kind = ActionParam::kReal, .real = value});
          });
        },
    .SetBoolean =
        [](HostActionParams params, int32_t key, HostBoolean value) {
          return HostCall("AI Action Manager Suite/SetBoolean", [&]() -> HostErr {
            return SetParam(params,
                            {.key = key, .kind = ActionParam::kBoolean, .boolean = value != 0});
          });
        },
    .SetString =
        [](HostActionParams params, int32_t key, const char* value) {
          return HostCall("AI Action Manager Suite/SetString", [&]() -> HostErr {
            // A null string is refused, and the text is copied into the parameter.
            if (!value) return kHostBadParameterErr;
            return SetParam(params, {.key = key, .kind = ActionParam::kString, .text = value});
          });
        },
    .SetEnumerated =
        [](HostActionParams params, int32_t key, const char* name, int32_t value) {
          return HostCall("AI Action Manager Suite/SetEnumerated", [&]() -> HostErr {
            // An enumerated value keeps both its name and its number.
            if (!name) return kHostBadParameterErr;
            return SetParam(
                params,
                {.key = key, .kind = ActionParam::kEnumerated, .integer = value, .text = name});
          });
        },
    .PlayAction =
        [](const char* name, int32_t dialogMode, HostActionParams params) {
          return HostCall("AI Action Manager Suite/PlayAction", [&]() -> HostErr {
            const std::vector<ActionParam>* block = nullptr;
            // A null block plays the action with no parameters, while a non-null handle must name
            // a live block.
            if (params) {
              block = ParamBlockOf(params);
              if (!block) return kHostBadParameterErr;
            }
            return PlayHostAction(name, dialogMode, block);
          });
        },
};

// ---- Override AI Color Conversion Suite ----

const HostColorConversionSuite kColorConversion = {
    .CreateProfileFromBytes =
        [](const void* bytes, uint32_t length, HostColorProfile* profile) {
          return HostCall("Override AI Color Conversion Suite/CreateProfileFromBytes",
                          [&]() -> HostErr {
                            // A null byte pointer or a null output pointer is refused before
                            // parsing.
                            if (!bytes || !profile) return kHostBadParameterErr;
                            Profile p;
                            // Bytes that do not parse as a profile answer kHostBadProfileErr, and
                            // nothing is stored.
                            if (!ReadProfile(bytes, length, p)) return kHostBadProfileErr;
                            *profile = HandOut<HostColorProfile>(Docs().profiles, std::move(p));
                            return kHostNoErr;
                          });
        },
    .DisposeProfile =
        [](HostColorProfile profile) {
          // Document profiles already set hold copies of the profile (SetWorkingSpaceProfiles
          // assigns by value), so disposing the handle leaves them in place.
          return HostCall("Override AI Color Conversion Suite/DisposeProfile",
                          [&] { return ReleaseObject(Docs().profiles, profile); });
        },
};

}  // namespace

// A new vector on each call, pointing at the file-scope suite tables, which live for the whole
// program.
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
      {kHostColorConversionSuite, kHostColorConversionSuiteVersion, &kColorConversion},
  };
}

}  // namespace host
