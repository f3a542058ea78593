/*
 * Saves and opens documents in a line-based text format. The file is a magic line with version 1,
 * then one record per line (title, page, settings, artboards, entries, profiles, then each art
 * followed by its segments and art-entries), then "end". WriteDocumentText produces it. ReadLines
 * parses it into a fresh Document and throws on the first fault with the line number, which
 * ReadDocumentText turns into false plus a message, leaving the caller's document untouched.
 * SaveCurrentDocument and OpenDocument add the file step and set path, title and modified. Opened
 * art gets new handles, since handles are not stored in the file.
 */
#include "DocumentFile.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "ColorProfiles.h"
#include "FileOut.h"
#include "platform/Program.h"
#include "utils/Geometry2D.h"

namespace host {
namespace {

constexpr char kMagic[] = "tessaline-host-document";
// 64 MiB, checked while reading the file and again before parsing.
constexpr std::size_t kMaxFile = 64u << 20;
constexpr std::size_t kMaxArt = 1000000;
constexpr std::size_t kMaxSegments = 32767;

// to_chars gives the shortest text that reads back to the same double, so Real restores the exact
// value. Both 0 and -0 become "0".
std::string Num(double v) {
  if (v == 0) return "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Escapes exactly the three characters Words undoes (quote, backslash, newline). All other bytes
// pass through raw.
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Base64(const std::string& bytes) {
  ustring b = tsu::Base64Encode(bytes);
  return Quoted(std::string(b.data(), b.size()));
}

void WriteEntries(std::string& out, const char* record, const Dictionary& d) {
  for (const auto& [key, e] : d) {
    out += std::string(record) + " " + Quoted(key);
    out += e.kind == DictEntry::kBoolean ? std::string(" boolean ") + (e.flag ? "1" : "0")
                                         : " binary " + Base64(e.bytes);
    out += "\n";
  }
}

// ---- reading ----

// Splits one line into words; a quoted word loses its quotes and escapes.
bool Words(const std::string& line, std::vector<std::string>& words) {
  words.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    std::string w;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          if (i >= line.size()) return false;
          char e = line[i++];
          if (e == 'n') {
            w += '\n';
          } else if (e == '"' || e == '\\') {
            w += e;
          } else {
            return false;
          }
        } else {
          w += c;
        }
      }
      if (!closed || (i < line.size() && line[i] != ' ')) return false;
    } else {
      while (i < line.size() && line[i] != ' ') w += line[i++];
    }
    words.push_back(std::move(w));
  }
  return true;
}

double Real(const std::string& w) {
  double v = 0;
  // The whole word must be consumed, so "1x", a leading '+' or a space are rejected, and so are
  // inf and nan.
  auto r = std::from_chars(w.data(), w.data() + w.size(), v);
  if (r.ec != std::errc() || r.ptr != w.data() + w.size() || !std::isfinite(v)) {
    throw std::runtime_error("bad number " + w);
  }
  return v;
}

// Bounds are inclusive. The whole word must be a decimal int32 within them.
std::int32_t Int(const std::string& w, std::int32_t lo, std::int32_t hi) {
  std::int32_t v = 0;
  auto r = std::from_chars(w.data(), w.data() + w.size(), v);
  if (r.ec != std::errc() || r.ptr != w.data() + w.size() || v < lo || v > hi) {
    throw std::runtime_error("bad integer " + w);
  }
  return v;
}

std::string Bytes(const std::string& w) {
  // Its exception is caught in ReadLines and prefixed with the line number like any other.
  std::vector<std::uint8_t> b = tsu::Base64Decode(w);  // throws std::invalid_argument
  return std::string(b.begin(), b.end());
}

void ReadEntry(const std::vector<std::string>& w, Dictionary& d) {
  // Exactly four words: record, non-empty key, kind, value.
  if (w.size() != 4 || w[1].empty()) throw std::runtime_error("bad entry");
  DictEntry e;
  if (w[2] == "boolean") {
    e.kind = DictEntry::kBoolean;
    e.flag = Int(w[3], 0, 1) == 1;
  } else if (w[2] == "binary") {
    e.bytes = Bytes(w[3]);
  } else {
    throw std::runtime_error("bad entry kind " + w[2]);
  }
  // A key already in the dictionary is an error rather than being replaced.
  if (!d.emplace(w[1], std::move(e)).second) throw std::runtime_error("entry twice: " + w[1]);
}

void ReadLines(const std::string& text, Document& doc) {
  if (text.size() > kMaxFile) throw std::runtime_error("file too large");
  std::size_t pos = 0;
  int line = 0;
  bool ended = false, havePage = false;
  std::vector<std::string> w;
  while (pos < text.size() && !ended) {
    std::size_t nl = text.find('\n', pos);
    // Every line must end in '\n', the last one included. WriteDocumentText always ends with
    // "end\n".
    if (nl == std::string::npos) throw std::runtime_error("last line has no end");
    std::string l = text.substr(pos, nl - pos);
    pos = nl + 1;
    ++line;
    try {
      if (!Words(l, w) || w.empty()) throw std::runtime_error("bad line");
      const std::string& r = w[0];
      auto want = [&](std::size_t n) {
        if (w.size() != n + 1) throw std::runtime_error(r + " takes " + std::to_string(n));
      };
      if (line == 1) {
        if (r != kMagic || w.size() != 2 || w[1] != "1") {
          throw std::runtime_error("not a tessaline-host document of version 1");
        }
      } else if (r == "title") {
        want(1);
        doc.title = w[1];
      } else if (r == "page") {
        want(2);
        doc.pageSize = {Real(w[1]), Real(w[2])};
        // Both sides must be positive and at most kMaxPageSide.
        if (!(doc.pageSize.h > 0 && doc.pageSize.v > 0 && doc.pageSize.h <= kMaxPageSide &&
              doc.pageSize.v <= kMaxPageSide)) {
          throw std::runtime_error("bad page size");
        }
        havePage = true;
      } else if (r == "settings") {
        want(9);
        HostNewDocumentPreset& s = doc.settings;
        // Settings take any int32 value. Only their count and number syntax are checked.
        const std::int32_t lo = INT32_MIN, hi = INT32_MAX;
        s.colorMode = Int(w[1], lo, hi);
        s.units = Int(w[2], lo, hi);
        s.bleed = Real(w[3]);
        s.previewMode = Int(w[4], lo, hi);
        s.rasterResolution = Int(w[5], lo, hi);
        s.transparencyGrid = Int(w[6], lo, hi);
        s.artboardLayout = Int(w[7], lo, hi);
        s.artboardRowsOrColumns = Int(w[8], lo, hi);
        s.artboardCount = Int(w[9], lo, hi);
      } else if (r == "artboard") {
        want(4);
        HostRealRect a{Real(w[1]), Real(w[2]), Real(w[3]), Real(w[4])};
        // v grows upwards, so top must be above bottom. At most 1000 artboards are read.
        if (!(a.right > a.left && a.top > a.bottom) || doc.artboards.size() >= 1000) {
          throw std::runtime_error("bad artboard");
        }
        doc.artboards.push_back(a);
      } else if (r == "entry") {
        ReadEntry(w, doc.dictionary);
      } else if (r == "profile") {
        want(2);
        // slot stays null for a name other than rgb, cmyk or gray. Decoding happens first, so bad
        // base64 is reported as such.
        std::optional<Profile>* slot = w[1] == "rgb"    ? &doc.rgb
                                       : w[1] == "cmyk" ? &doc.cmyk
                                       : w[1] == "gray" ? &doc.gray
                                                        : nullptr;
        std::string bytes = Bytes(w[2]);
        Profile p;
        if (!slot || !ReadProfile(bytes.data(), bytes.size(), p)) {
          throw std::runtime_error("bad profile");
        }
        *slot = std::move(p);
      } else if (r == "art") {
        want(3);
        if (doc.art.size() >= kMaxArt) throw std::runtime_error("too many art objects");
        Art a;
        a.type = Int(w[1], kHostPathArt, kHostPathArt);
        // The range check limits the value, and the mask test then rejects bits outside
        // kKnownArtAttrs that a value below it could still carry.
        a.userAttr = Int(w[2], 0, kKnownArtAttrs);
        if (a.userAttr & ~kKnownArtAttrs) {
          throw std::runtime_error("bad user attributes");
        }
        a.closed = Int(w[3], 0, 1) == 1;
        doc.art.push_back(std::move(a));
      } else if (r == "segment") {
        want(7);
        // Segments and art-entries attach to the most recent art record, so they must follow it.
        if (doc.art.empty()) throw std::runtime_error("segment before art");
        if (doc.art.back().segments.size() >= kMaxSegments) {
          throw std::runtime_error("too many segments");
        }
        Segment g{{Real(w[1]), Real(w[2])},
                  {Real(w[3]), Real(w[4])},
                  {Real(w[5]), Real(w[6])},
                  Int(w[7], 0, 1) == 1};
        doc.art.back().segments.push_back(g);
      } else if (r == "art-entry") {
        if (doc.art.empty()) throw std::runtime_error("art-entry before art");
        ReadEntry(w, doc.art.back().dictionary);
      } else if (r == "end") {
        // Parsing stops here. Any text after this line is refused below.
        want(0);
        ended = true;
      } else {
        throw std::runtime_error("unknown record " + r);
      }
    } catch (const std::exception& e) {
      throw std::runtime_error("line " + std::to_string(line) + ": " + e.what());
    }
  }
  if (!ended) throw std::runtime_error("no end record");
  if (pos != text.size()) throw std::runtime_error("data after the end record");
  // Only the magic line, a page, at least one artboard and the end record are required. Title,
  // settings and the rest keep Document's defaults when absent.
  if (!havePage || doc.artboards.empty()) throw std::runtime_error("no page or no artboard");
}

}  // namespace

std::string WriteDocumentText(const Document& doc) {
  const HostNewDocumentPreset& s = doc.settings;
  std::string out = std::string(kMagic) + " 1\n";
  out += "title " + Quoted(doc.title) + "\n";
  out += "page " + Num(doc.pageSize.h) + " " + Num(doc.pageSize.v) + "\n";
  out += "settings " + std::to_string(s.colorMode) + " " + std::to_string(s.units) + " " +
         Num(s.bleed) + " " + std::to_string(s.previewMode) + " " +
         std::to_string(s.rasterResolution) + " " + std::to_string(s.transparencyGrid) + " " +
         std::to_string(s.artboardLayout) + " " + std::to_string(s.artboardRowsOrColumns) + " " +
         std::to_string(s.artboardCount) + "\n";
  for (const HostRealRect& a : doc.artboards) {
    out += "artboard " + Num(a.left) + " " + Num(a.top) + " " + Num(a.right) + " " + Num(a.bottom) +
           "\n";
  }
  WriteEntries(out, "entry", doc.dictionary);
  // Profiles are written in a fixed order and only when present. The reader accepts them in any
  // order.
  const std::pair<const char*, const std::optional<Profile>*> profiles[] = {
      {"rgb", &doc.rgb}, {"cmyk", &doc.cmyk}, {"gray", &doc.gray}};
  for (const auto& [name, p] : profiles) {
    if (*p) out += std::string("profile ") + name + " " + Base64((*p)->bytes) + "\n";
  }
  for (const Art& a : doc.art) {
    out += "art " + std::to_string(a.type) + " " + std::to_string(a.userAttr) + " " +
           (a.closed ? "1" : "0") + "\n";
    for (const Segment& g : a.segments) {
      out += "segment " + Num(g.p.h) + " " + Num(g.p.v) + " " + Num(g.in.h) + " " + Num(g.in.v) +
             " " + Num(g.out.h) + " " + Num(g.out.v) + " " + (g.corner ? "1" : "0") + "\n";
    }
    WriteEntries(out, "art-entry", a.dictionary);
  }
  return out + "end\n";
}

bool ReadDocumentText(const std::string& text, Document& doc, std::string& error) {
  // Parsing into a local means a failure leaves `doc` as it was.
  Document d;
  try {
    ReadLines(text, d);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  doc = std::move(d);
  return true;
}

bool SaveCurrentDocument(const std::string& path, std::string& error) {
  Document* doc = CurrentDocument();
  if (!doc) {
    error = "no document is open";
    return false;
  }
  // Made absolute first, so the stored path does not depend on the working directory.
  std::filesystem::path p = std::filesystem::absolute(tsp::FilesystemPath(path));
  if (!WriteFileWhole(tsp::Utf8Path(p), WriteDocumentText(*doc), error)) return false;
  doc->path = tsp::Utf8Path(p);
  doc->title = tsp::Utf8Path(p.filename());
  // Cleared only after the write succeeded. A failed save keeps the old path, title and flag.
  doc->modified = false;
  return true;
}

bool OpenDocument(const std::string& path, std::string& error) {
  std::filesystem::path p = std::filesystem::absolute(tsp::FilesystemPath(path));
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    error = "cannot read " + tsp::Utf8Path(p);
    return false;
  }
  std::string text;
  char buf[65536];
  // Stops once past kMaxFile, so ReadLines rejects an oversized file as too large without the
  // whole of it being read.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFile) break;
  }
  Document doc;
  if (!ReadDocumentText(text, doc, error)) {
    error = tsp::Utf8Path(p) + ": " + error;
    return false;
  }
  doc.path = tsp::Utf8Path(p);
  doc.title = tsp::Utf8Path(p.filename());
  // Handles are not saved, so each opened art object gets a new one from the store.
  for (Art& a : doc.art) a.handle = Docs().NewHandle();
  AddDocument(std::move(doc));
  return true;
}

}  // namespace host
