/*
 * Builds the documents' part of the JSON state dump and an SVG picture of each document.
 * DocumentsJson walks the store: each document goes through DocumentJson, which nests ArtJson,
 * EntriesJson and ProfileJson. The played actions then go through ParamJson, followed by counts of
 * the objects still handed out. DocumentSvg finds bounds from the page, artboards and anchor
 * points, then draws paths from PathData under a vertical flip. WriteDocumentPreviews numbers
 * files exactly as DocumentsJson names them, so both must be given the same stem.
 */
#include "DocumentDump.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "FileOut.h"
#include "HostState.h"
#include "JsonText.h"
#include "platform/Program.h"
#include "utils/Geometry2D.h"

namespace host {
namespace {

// A number as a person writes it: 15 significant digits, which drop the
// noise of binary fractions (22.67, not 22.669999999999987) and keep every
// digit a size in points can carry.
std::string NumberText(double v) {
  // Without this test %g would print -0 as "-0".
  if (v == 0) return "0";  // also for -0
  char buf[64];
  // Large or tiny values come out in exponent form, such as "1e+21", which JSON also accepts.
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

std::string PointJson(const HostRealPoint& p) {
  return "[" + NumberText(p.h) + ", " + NumberText(p.v) + "]";
}

// The separator goes only between items, so an empty list yields an empty string.
template <class List, class F>
std::string Join(const List& list, F&& item, const char* sep = ", ") {
  std::string out;
  for (const auto& x : list) {
    if (!out.empty()) out += sep;
    out += item(x);
  }
  return out;
}

std::string EntriesJson(const Dictionary& d) {
  return "[" +
         Join(d,
              [](const auto& e) {
                std::string s = "{\"key\": " + JsonString(e.first);
                if (e.second.kind == DictEntry::kBoolean) {
                  return s + ", \"kind\": \"boolean\", \"value\": " + JsonBool(e.second.flag) + "}";
                }
                // Binary values are written as base64, with "length" giving the raw byte count,
                // not the encoded one.
                ustring b64 = tsu::Base64Encode(e.second.bytes);
                return s + ", \"kind\": \"binary\", \"length\": " +
                       std::to_string(e.second.bytes.size()) +
                       ", \"base64\": " + JsonString(std::string(b64.data(), b64.size())) + "}";
              }) +
         "]";
}

std::string ProfileJson(const std::optional<Profile>& p) {
  if (!p) return "null";
  return "{\"description\": " + JsonString(p->description) +
         ", \"space\": " + JsonString(p->space) +
         ", \"length\": " + std::to_string(p->bytes.size()) + "}";
}

// userAttr is written both raw and as four decoded flags, so bits outside those flags still show
// in the raw number.
std::string ArtJson(const Art& a) {
  std::string s = "{\"handle\": " + std::to_string(a.handle) +
                  ", \"type\": " + std::to_string(a.type) +
                  ", \"userAttr\": " + std::to_string(a.userAttr) +
                  ", \"selected\": " + JsonBool(a.userAttr & kHostArtSelected) +
                  ", \"locked\": " + JsonBool(a.userAttr & kHostArtLocked) +
                  ", \"hidden\": " + JsonBool(a.userAttr & kHostArtHidden) +
                  ", \"guide\": " + JsonBool(a.userAttr & kHostArtGuide) +
                  ", \"closed\": " + JsonBool(a.closed) + ",\n         \"segments\": [";
  s += Join(a.segments, [](const Segment& g) {
    return "{\"p\": " + PointJson(g.p) + ", \"in\": " + PointJson(g.in) +
           ", \"out\": " + PointJson(g.out) + ", \"corner\": " + JsonBool(g.corner) + "}";
  });
  return s + "],\n         \"dictionary\": " + EntriesJson(a.dictionary) + "}";
}

// n is the document's 1-based position, used only in the preview name. The name carries just the
// file name because the SVG lies in the dump's folder.
std::string DocumentJson(const Document& d, std::size_t n, const std::string& stem) {
  const HostNewDocumentPreset& p = d.settings;
  std::string s = "{\"handle\": " + std::to_string(d.handle) +
                  ", \"title\": " + JsonString(d.title) + ", \"path\": " + JsonString(d.path) +
                  ", \"current\": " + JsonBool(d.handle == Docs().current) +
                  ", \"modified\": " + JsonBool(d.modified) +
                  ",\n     \"pageSize\": {\"width\": " + NumberText(d.pageSize.h) +
                  ", \"height\": " + NumberText(d.pageSize.v) + "},\n";
  s += "     \"artboards\": [" +
       Join(d.artboards,
            [](const HostRealRect& r) {
              return "{\"left\": " + NumberText(r.left) + ", \"top\": " + NumberText(r.top) +
                     ", \"right\": " + NumberText(r.right) +
                     ", \"bottom\": " + NumberText(r.bottom) + "}";
            }) +
       "],\n";
  s += "     \"art\": [" +
       Join(
           d.art, [](const Art& a) { return "\n        " + ArtJson(a); }, ",") +
       "],\n";
  s += "     \"dictionary\": " + EntriesJson(d.dictionary) + ",\n";
  s += "     \"profiles\": {\"rgb\": " + ProfileJson(d.rgb) + ", \"cmyk\": " + ProfileJson(d.cmyk) +
       ", \"gray\": " + ProfileJson(d.gray) + "},\n";
  s += "     \"settings\": {\"colorMode\": " + std::to_string(p.colorMode) +
       ", \"units\": " + std::to_string(p.units) + ", \"bleed\": " + NumberText(p.bleed) +
       ", \"previewMode\": " + std::to_string(p.previewMode) +
       ", \"rasterResolution\": " + std::to_string(p.rasterResolution) +
       ", \"transparencyGrid\": " + std::to_string(p.transparencyGrid) +
       ", \"artboardLayout\": " + std::to_string(p.artboardLayout) +
       ", \"artboardRowsOrColumns\": " + std::to_string(p.artboardRowsOrColumns) +
       ", \"artboardCount\": " + std::to_string(p.artboardCount) + "}";
  // An empty stem means no previews were written, so no "preview" member is added.
  if (!stem.empty()) {
    s += ",\n     \"preview\": " + JsonString(tsp::Utf8Path(tsp::FilesystemPath(stem).filename()) +
                                              "-doc" + std::to_string(n) + ".svg");
  }
  return s + "}";
}

std::string ParamJson(const ActionParam& p) {
  std::string s = "{\"key\": " + JsonString(CodeText(p.key)) + ", \"kind\": ";
  switch (p.kind) {
    case ActionParam::kInteger:
      return s + "\"integer\", \"value\": " + std::to_string(p.integer) + "}";
    case ActionParam::kReal:
      return s + "\"real\", \"value\": " + NumberText(p.real) + "}";
    case ActionParam::kBoolean:
      return s + "\"boolean\", \"value\": " + JsonBool(p.boolean) + "}";
    case ActionParam::kString:
      return s + "\"string\", \"value\": " + JsonString(p.text) + "}";
    case ActionParam::kEnumerated:
      return s + "\"enumerated\", \"name\": " + JsonString(p.text) +
             ", \"value\": " + std::to_string(p.integer) + "}";
  }
  // Reached only for a kind outside the switch, giving "kind": null.
  return s + "null}";
}

// The SVG path data of one art object.
std::string PathData(const Art& a) {
  // Each step after the first anchor is a straight "L" when both handles sit on their anchors, and
  // a cubic "C" (from.out, next.in, next.p) otherwise. Two segments at (0,0) and (10,0) with
  // handles on the anchors give "M0 0 L10 0".
  const std::vector<Segment>& g = a.segments;
  if (g.empty()) return "";
  std::string d = "M" + NumberText(g[0].p.h) + " " + NumberText(g[0].p.v);
  auto same = [](const HostRealPoint& x, const HostRealPoint& y) {
    return x.h == y.h && x.v == y.v;
  };
  auto to = [&](const Segment& from, const Segment& next) {
    if (same(from.out, from.p) && same(next.in, next.p)) {
      d += " L" + NumberText(next.p.h) + " " + NumberText(next.p.v);
      return;
    }
    d += " C" + NumberText(from.out.h) + " " + NumberText(from.out.v) + " " +
         NumberText(next.in.h) + " " + NumberText(next.in.v) + " " + NumberText(next.p.h) + " " +
         NumberText(next.p.v);
  };
  for (std::size_t i = 1; i < g.size(); ++i) to(g[i - 1], g[i]);
  if (a.closed) {
    // A closed path with one segment has no closing curve, only "Z".
    if (g.size() > 1) to(g.back(), g.front());
    d += " Z";
  }
  return d;
}

}  // namespace

std::string DocumentsJson(const std::string& previewStem) {
  const DocumentStore& s = Docs();
  std::string out = "  \"currentDocument\": " + std::to_string(s.current) + ",\n";
  // Incremented inside the lambda in list order, matching WriteDocumentPreviews' counter so each
  // "preview" name points at the file written for that document.
  std::size_t n = 0;
  out += "  \"documents\": [" +
         Join(
             s.documents,
             [&](const Document& d) { return "\n    " + DocumentJson(d, ++n, previewStem); }, ",") +
         "],\n";
  out += "  \"actions\": [" +
         Join(
             s.played,
             [](const PlayedAction& a) {
               return "\n    {\"name\": " + JsonString(a.name) +
                      ", \"dialogMode\": " + std::to_string(a.dialogMode) + ", " +
                      ResultMembers(a.result) + ",\n     \"params\": [" +
                      Join(a.params, ParamJson) + "]}";
             },
             ",") +
         "],\n";
  // The sizes of the store's tables of objects handed out and not yet given back.
  out += "  \"outstanding\": {\"dictionaries\": " + std::to_string(s.dictRefs.size()) +
         ", \"artboardLists\": " + std::to_string(s.artboardLists.size()) +
         ", \"artboardProperties\": " + std::to_string(s.artboardProps.size()) +
         ", \"matchLists\": " + std::to_string(s.matchLists.size()) +
         ", \"paramBlocks\": " + std::to_string(s.paramBlocks.size()) +
         ", \"profiles\": " + std::to_string(s.profiles.size()) + "},\n";
  return out;
}

std::string DocumentSvg(const Document& doc) {
  // The bounds of everything drawn, with a margin.
  double l = 0, b = 0, r = doc.pageSize.h, t = doc.pageSize.v;
  auto grow = [&](double h, double v) {
    l = std::min(l, h), r = std::max(r, h), b = std::min(b, v), t = std::max(t, v);
  };
  for (const HostRealRect& a : doc.artboards) grow(a.left, a.top), grow(a.right, a.bottom);
  for (const Art& a : doc.art) {
    for (const Segment& g : a.segments) grow(g.p.h, g.p.v);
  }
  const double m = 12;
  // A 612 by 792 page with nothing outside it gives l=-12, b=-12, r=624, t=804, so a 636 by 816
  // picture with viewBox "-12 -804 636 816". The flip below maps document v from b..t onto -t..-b.
  l -= m, b -= m, r += m, t += m;
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      NumberText(r - l) + "\" height=\"" + NumberText(t - b) + "\" viewBox=\"" + NumberText(l) +
      " " + NumberText(-t) + " " + NumberText(r - l) + " " + NumberText(t - b) + "\">\n";
  std::string title;
  // Only '<' and '&' are escaped, which is enough for text content.
  for (char c : doc.title) {
    title += c == '<' ? "&lt;" : c == '&' ? "&amp;" : std::string(1, c);
  }
  s += "<title>" + title + "</title>\n";
  s += "<rect x=\"" + NumberText(l) + "\" y=\"" + NumberText(-t) + "\" width=\"" +
       NumberText(r - l) + "\" height=\"" + NumberText(t - b) + "\" fill=\"#d8d8d8\"/>\n";
  // Document coordinates grow upwards; SVG's grow downwards.
  s += "<g transform=\"scale(1,-1)\" fill=\"none\">\n";
  for (const HostRealRect& a : doc.artboards) {
    // min and abs let an artboard with swapped edges still draw with a positive size.
    s += "<rect class=\"artboard\" x=\"" + NumberText(std::min(a.left, a.right)) + "\" y=\"" +
         NumberText(std::min(a.bottom, a.top)) + "\" width=\"" +
         NumberText(std::abs(a.right - a.left)) + "\" height=\"" +
         NumberText(std::abs(a.top - a.bottom)) +
         "\" fill=\"#ffffff\" stroke=\"#000000\" stroke-width=\"0.5\"/>\n";
  }
  // The page's outline over the artboards, dashed.
  s += "<rect x=\"0\" y=\"0\" width=\"" + NumberText(doc.pageSize.h) + "\" height=\"" +
       NumberText(doc.pageSize.v) + "\" stroke=\"#888888\" stroke-dasharray=\"4 2\"/>\n";
  for (const Art& a : doc.art) {
    // Hidden art and art without segments are not drawn. Guides get a thinner cyan stroke.
    if (a.userAttr & kHostArtHidden || a.segments.empty()) continue;
    bool guide = a.userAttr & kHostArtGuide;
    s += std::string("<path class=\"") + (guide ? "guide" : "art") + "\" d=\"" + PathData(a) +
         "\" stroke=\"" + (guide ? "#00b4ff" : "#000000") + "\" stroke-width=\"" +
         (guide ? "0.5" : "1") + "\"/>\n";
  }
  return s + "</g>\n</svg>\n";
}

// The stem is the dump path without its extension, so "out/state.json" gives previews
// "out/state-doc1.svg" and so on. The first failed write returns empty, and files written before
// it stay on disk.
std::string WriteDocumentPreviews(const std::string& dumpPath, std::string& error) {
  std::filesystem::path p = tsp::FilesystemPath(dumpPath);
  std::string stem = tsp::Utf8Path(p.parent_path() / p.stem());
  std::size_t n = 0;
  for (const Document& d : Docs().documents) {
    if (!WriteFileWhole(stem + "-doc" + std::to_string(++n) + ".svg", DocumentSvg(d), error))
      return "";
  }
  return stem;
}

}  // namespace host
