// The stand-in host's documents: the list of open documents with the
// current one, each with its page, artboards, art, dictionary, working-space
// profiles and modified flag; and the objects the host hands out around
// them (dictionary references, artboard lists and properties, match lists,
// parameter blocks, profiles), each under a handle of its own.
//
// Conventions (as HostSuites.h tells the plug-in):
// - coordinates are document points, h to the right and v upwards; a new
//   document of W by H has its page and artboard 0 at (0, H, W, 0) given as
//   left, top, right, bottom;
// - handles of every kind come from one counter and are never reused, so a
//   stale handle finds nothing;
// - art is kept in paint order, the first object at the bottom.
//
// One store per process, reached through Docs(), like TheHost().
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "HostSuites.h"

namespace host {

// The user attribute bits the host knows.
constexpr std::int32_t kKnownArtAttrs =
    kHostArtSelected | kHostArtLocked | kHostArtHidden | kHostArtGuide;
// The largest side of a page or an artboard, in points.
constexpr double kMaxPageSide = 16384;

// One dictionary entry: a byte block or a boolean.
struct DictEntry {
  enum Kind { kBinary, kBoolean };
  Kind kind = kBinary;
  std::string bytes{};  // kBinary
  bool flag = false;    // kBoolean
  bool operator==(const DictEntry&) const = default;
};
// Entries by key name (the names the keys were made from).
using Dictionary = std::map<std::string, DictEntry>;

struct Segment {
  HostRealPoint p{}, in{}, out{};
  bool corner = false;
};

struct Art {
  std::size_t handle = 0;
  int type = kHostPathArt;
  std::int32_t userAttr = 0;  // kHostArtSelected, kHostArtLocked, kHostArtHidden, kHostArtGuide
  bool closed = false;
  std::vector<Segment> segments;
  Dictionary dictionary;
};

// An ICC profile the host accepted: its bytes and what Little CMS read.
struct Profile {
  std::string bytes;
  std::string description;
  std::string space;  // "RGB", "CMYK", "GRAY", or another ICC colour-space name
  bool operator==(const Profile&) const = default;
};

struct Document {
  std::size_t handle = 0;
  std::string title;
  std::string path;  // empty while untitled
  HostRealPoint pageSize{};
  std::vector<HostRealRect> artboards;
  std::vector<Art> art;  // paint order, bottom first
  Dictionary dictionary;
  std::optional<Profile> rgb, cmyk, gray;
  bool modified = false;
  HostNewDocumentPreset settings{};  // as given to NewDocument (title left null)
};

// One parameter of an action parameter block.
struct ActionParam {
  enum Kind { kInteger, kReal, kBoolean, kString, kEnumerated };
  std::int32_t key = 0;
  Kind kind = kInteger;
  std::int32_t integer = 0;  // kInteger, kEnumerated (its value)
  double real = 0;
  bool boolean = false;
  std::string text{};  // kString, kEnumerated (its name)
};

// One action the host played, with the whole block it was given.
struct PlayedAction {
  std::string name;
  int dialogMode = 0;
  std::vector<ActionParam> params;
  HostErr result = 0;
};

// A dictionary reference: the document's own dictionary (art 0) or that of
// one of its art objects.
struct DictRef {
  std::size_t document = 0;
  std::size_t art = 0;
};

struct DocumentStore {
  std::vector<Document> documents;  // oldest first
  std::size_t current = 0;          // handle of the current document; 0: none
  int untitled = 0;                 // untitled documents made so far

  std::vector<std::string> keys;  // dictionary key handle = index + 1
  std::map<std::size_t, DictRef> dictRefs;
  std::map<std::size_t, std::size_t> artboardLists;  // handle -> document
  std::map<std::size_t, HostRealRect> artboardProps;
  std::set<void*> matchLists;
  std::map<std::size_t, std::vector<ActionParam>> paramBlocks;
  std::map<std::size_t, Profile> profiles;
  std::vector<PlayedAction> played;

  std::size_t nextHandle = 0x1000;
  std::size_t NewHandle() { return nextHandle++; }
};

DocumentStore& Docs();

Document* FindDocument(std::size_t handle);
Document* CurrentDocument();
// The art object `handle` and the document it belongs to.
Art* FindArt(std::size_t handle, Document** owner = nullptr);
// The dictionary a reference stands for; null when its document or art is gone.
Dictionary* FindDictionary(std::size_t ref);

// Adds `doc` (its handle set here) to the list and makes it current.
Document& AddDocument(Document doc);
// A new untitled document of `width` by `height` points with artboard 0 on
// its page. The caller adds it.
Document MakeDocument(const std::string& title, double width, double height);
// Closes the current document; the newest of the others becomes current.
bool CloseCurrentDocument();

// The rectangle the page of a PDF copy covers: artboard 0, or the page on
// hosts of major version 13 and below (and when there is no artboard).
HostRealRect ExportRect(const Document& doc, int majorVersion);

}  // namespace host
