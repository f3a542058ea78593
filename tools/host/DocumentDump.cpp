#include "DocumentDump.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "FileOut.h"
#include "HostState.h"
#include "utils/Geometry2D.h"

namespace host {
namespace {

std::string Text(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A number as a person writes it: 15 significant digits, which drop the
// noise of binary fractions (22.67, not 22.669999999999987) and keep every
// digit a size in points can carry.
std::string Num(double v) {
  if (v == 0) return "0";  // also for -0
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

std::string Bool(bool b) { return b ? "true" : "false"; }

std::string Pt(const HostRealPoint& p) { return "[" + Num(p.h) + ", " + Num(p.v) + "]"; }

template <class List, class F>
std::string Join(const List& list, F&& item, const char* sep = ", ") {
  std::string out;
  for (const auto& x : list) {
    if (!out.empty()) out += sep;
    out += item(x);
  }
  return out;
}

std::string Entries(const Dictionary& d) {
  return "[" +
         Join(d,
              [](const auto& e) {
                std::string s = "{\"key\": " + Text(e.first);
                if (e.second.kind == DictEntry::kBoolean) {
                  return s + ", \"kind\": \"boolean\", \"value\": " + Bool(e.second.flag) + "}";
                }
                ustring b64 = tsu::Base64Encode(e.second.bytes);
                return s + ", \"kind\": \"binary\", \"length\": " +
                       std::to_string(e.second.bytes.size()) +
                       ", \"base64\": " + Text(std::string(b64.data(), b64.size())) + "}";
              }) +
         "]";
}

std::string ProfileJson(const std::optional<Profile>& p) {
  if (!p) return "null";
  return "{\"description\": " + Text(p->description) + ", \"space\": " + Text(p->space) +
         ", \"length\": " + std::to_string(p->bytes.size()) + "}";
}

std::string ArtJson(const Art& a) {
  std::string s = "{\"handle\": " + std::to_string(a.handle) +
                  ", \"type\": " + std::to_string(a.type) +
                  ", \"userAttr\": " + std::to_string(a.userAttr) +
                  ", \"selected\": " + Bool(a.userAttr & kHostArtSelected) +
                  ", \"locked\": " + Bool(a.userAttr & kHostArtLocked) +
                  ", \"hidden\": " + Bool(a.userAttr & kHostArtHidden) +
                  ", \"guide\": " + Bool(a.userAttr & kHostArtGuide) +
                  ", \"closed\": " + Bool(a.closed) + ",\n         \"segments\": [";
  s += Join(a.segments, [](const Segment& g) {
    return "{\"p\": " + Pt(g.p) + ", \"in\": " + Pt(g.in) + ", \"out\": " + Pt(g.out) +
           ", \"corner\": " + Bool(g.corner) + "}";
  });
  return s + "],\n         \"dictionary\": " + Entries(a.dictionary) + "}";
}

std::string DocumentJson(const Document& d, std::size_t n, const std::string& stem) {
  const HostNewDocumentPreset& p = d.settings;
  std::string s = "{\"handle\": " + std::to_string(d.handle) + ", \"title\": " + Text(d.title) +
                  ", \"path\": " + Text(d.path) +
                  ", \"current\": " + Bool(d.handle == Docs().current) +
                  ", \"modified\": " + Bool(d.modified) +
                  ",\n     \"pageSize\": {\"width\": " + Num(d.pageSize.h) +
                  ", \"height\": " + Num(d.pageSize.v) + "},\n";
  s += "     \"artboards\": [" +
       Join(d.artboards,
            [](const HostRealRect& r) {
              return "{\"left\": " + Num(r.left) + ", \"top\": " + Num(r.top) +
                     ", \"right\": " + Num(r.right) + ", \"bottom\": " + Num(r.bottom) + "}";
            }) +
       "],\n";
  s += "     \"art\": [" +
       Join(
           d.art, [](const Art& a) { return "\n        " + ArtJson(a); }, ",") +
       "],\n";
  s += "     \"dictionary\": " + Entries(d.dictionary) + ",\n";
  s += "     \"profiles\": {\"rgb\": " + ProfileJson(d.rgb) + ", \"cmyk\": " + ProfileJson(d.cmyk) +
       ", \"gray\": " + ProfileJson(d.gray) + "},\n";
  s += "     \"settings\": {\"colorMode\": " + std::to_string(p.colorMode) +
       ", \"units\": " + std::to_string(p.units) + ", \"bleed\": " + Num(p.bleed) +
       ", \"previewMode\": " + std::to_string(p.previewMode) +
       ", \"rasterResolution\": " + std::to_string(p.rasterResolution) +
       ", \"transparencyGrid\": " + std::to_string(p.transparencyGrid) +
       ", \"artboardLayout\": " + std::to_string(p.artboardLayout) +
       ", \"artboardRowsOrColumns\": " + std::to_string(p.artboardRowsOrColumns) +
       ", \"artboardCount\": " + std::to_string(p.artboardCount) + "}";
  if (!stem.empty()) {
    s += ",\n     \"preview\": " + Text(std::filesystem::path(stem).filename().string() + "-doc" +
                                        std::to_string(n) + ".svg");
  }
  return s + "}";
}

std::string ParamJson(const ActionParam& p) {
  std::string s = "{\"key\": " + Text(KeyText(p.key)) + ", \"kind\": ";
  switch (p.kind) {
    case ActionParam::kInteger:
      return s + "\"integer\", \"value\": " + std::to_string(p.integer) + "}";
    case ActionParam::kReal:
      return s + "\"real\", \"value\": " + Num(p.real) + "}";
    case ActionParam::kBoolean:
      return s + "\"boolean\", \"value\": " + Bool(p.boolean) + "}";
    case ActionParam::kString:
      return s + "\"string\", \"value\": " + Text(p.text) + "}";
    case ActionParam::kEnumerated:
      return s + "\"enumerated\", \"name\": " + Text(p.text) +
             ", \"value\": " + std::to_string(p.integer) + "}";
  }
  return s + "null}";
}

// The SVG path data of one art object.
std::string PathData(const Art& a) {
  const std::vector<Segment>& g = a.segments;
  if (g.empty()) return "";
  std::string d = "M" + Num(g[0].p.h) + " " + Num(g[0].p.v);
  auto same = [](const HostRealPoint& x, const HostRealPoint& y) {
    return x.h == y.h && x.v == y.v;
  };
  auto to = [&](const Segment& from, const Segment& next) {
    if (same(from.out, from.p) && same(next.in, next.p)) {
      d += " L" + Num(next.p.h) + " " + Num(next.p.v);
      return;
    }
    d += " C" + Num(from.out.h) + " " + Num(from.out.v) + " " + Num(next.in.h) + " " +
         Num(next.in.v) + " " + Num(next.p.h) + " " + Num(next.p.v);
  };
  for (std::size_t i = 1; i < g.size(); ++i) to(g[i - 1], g[i]);
  if (a.closed) {
    if (g.size() > 1) to(g.back(), g.front());
    d += " Z";
  }
  return d;
}

}  // namespace

std::string DocumentsJson(const std::string& previewStem) {
  const DocumentStore& s = Docs();
  std::string out = "  \"currentDocument\": " + std::to_string(s.current) + ",\n";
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
               return "\n    {\"name\": " + Text(a.name) +
                      ", \"dialogMode\": " + std::to_string(a.dialogMode) +
                      ", \"result\": " + std::to_string(a.result) +
                      ", \"code\": " + Text(CodeText(a.result)) + ",\n     \"params\": [" +
                      Join(a.params, ParamJson) + "]}";
             },
             ",") +
         "],\n";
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
  l -= m, b -= m, r += m, t += m;
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      Num(r - l) + "\" height=\"" + Num(t - b) + "\" viewBox=\"" + Num(l) + " " + Num(-t) + " " +
      Num(r - l) + " " + Num(t - b) + "\">\n";
  std::string title;
  for (char c : doc.title) {
    title += c == '<' ? "&lt;" : c == '&' ? "&amp;" : std::string(1, c);
  }
  s += "<title>" + title + "</title>\n";
  s += "<rect x=\"" + Num(l) + "\" y=\"" + Num(-t) + "\" width=\"" + Num(r - l) + "\" height=\"" +
       Num(t - b) + "\" fill=\"#d8d8d8\"/>\n";
  // Document coordinates grow upwards; SVG's grow downwards.
  s += "<g transform=\"scale(1,-1)\" fill=\"none\">\n";
  for (const HostRealRect& a : doc.artboards) {
    s += "<rect class=\"artboard\" x=\"" + Num(std::min(a.left, a.right)) + "\" y=\"" +
         Num(std::min(a.bottom, a.top)) + "\" width=\"" + Num(std::abs(a.right - a.left)) +
         "\" height=\"" + Num(std::abs(a.top - a.bottom)) +
         "\" fill=\"#ffffff\" stroke=\"#000000\" stroke-width=\"0.5\"/>\n";
  }
  // The page's outline over the artboards, dashed.
  s += "<rect x=\"0\" y=\"0\" width=\"" + Num(doc.pageSize.h) + "\" height=\"" +
       Num(doc.pageSize.v) + "\" stroke=\"#888888\" stroke-dasharray=\"4 2\"/>\n";
  for (const Art& a : doc.art) {
    if (a.userAttr & kHostArtHidden || a.segments.empty()) continue;
    bool guide = a.userAttr & kHostArtGuide;
    s += std::string("<path class=\"") + (guide ? "guide" : "art") + "\" d=\"" + PathData(a) +
         "\" stroke=\"" + (guide ? "#00b4ff" : "#000000") + "\" stroke-width=\"" +
         (guide ? "0.5" : "1") + "\"/>\n";
  }
  return s + "</g>\n</svg>\n";
}

std::string WriteDocumentPreviews(const std::string& dumpPath, std::string& error) {
  std::filesystem::path p(dumpPath);
  std::string stem = (p.parent_path() / p.stem()).string();
  std::size_t n = 0;
  for (const Document& d : Docs().documents) {
    if (!WriteFileWhole(stem + "-doc" + std::to_string(++n) + ".svg", DocumentSvg(d), error))
      return "";
  }
  return stem;
}

}  // namespace host
