/*
 * Turns a document's art into PDF path operators and page boxes, then hands them to WritePdfFile.
 * PageContent places everything with one translation and strokes each visible path in black.
 * WritePdfCopy works out the page size from the trim rectangle and the bleeds.
 */
#include "PdfWriter.h"

#include "PdfFile.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace host {
namespace {

// A number as PDF writes it: shortest round-trip form, no exponent.
std::string Num(double v) {
  if (!std::isfinite(v)) throw std::runtime_error("PDF: a coordinate is not finite");
  if (v == 0) return "0";  // also -0
  char buf[400];           // the longest double in fixed notation has 309 digits before the point
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) throw std::runtime_error("PDF: a coordinate is out of range");
  return std::string(buf, r.ptr);
}

std::string Point(const HostRealPoint& p) { return Num(p.h) + " " + Num(p.v); }

bool Same(const HostRealPoint& a, const HostRealPoint& b) { return a.h == b.h && a.v == b.v; }

}  // namespace

std::string PageContent(const Document& doc, const PdfCopy& copy) {
  // Document coordinates -> page coordinates: the trim rectangle's lower
  // left corner goes to (bleedLeft, bleedBottom).
  std::string s = "q 1 0 0 1 " + Num(copy.bleedLeft - copy.trim.left) + " " +
                  Num(copy.bleedBottom - copy.trim.bottom) + " cm\n0 G 1 w 0 J 0 j\n";
  for (const Art& a : doc.art) {
    // Guides, hidden art and art with no segments produce no path at all.
    if (a.userAttr & (kHostArtGuide | kHostArtHidden) || a.segments.empty()) continue;
    const std::vector<Segment>& seg = a.segments;
    s += Point(seg[0].p) + " m\n";
    auto to = [&](const Segment& from, const Segment& next) {
      // A straight line when both control handles sit on their anchors; otherwise a cubic curve
      // from the first segment's out handle to the next one's in handle.
      if (Same(from.out, from.p) && Same(next.in, next.p)) {
        s += Point(next.p) + " l\n";
      } else {
        s += Point(from.out) + " " + Point(next.in) + " " + Point(next.p) + " c\n";
      }
    };
    for (std::size_t i = 1; i < seg.size(); ++i) to(seg[i - 1], seg[i]);
    if (a.closed) {
      // The closing segment is drawn explicitly so a curved closing edge keeps its handles; a
      // one-point path is only closed with h.
      if (seg.size() > 1) to(seg.back(), seg.front());
      s += "h S\n";
    } else {
      s += "S\n";
    }
  }
  return s + "Q\n";
}

void WritePdfCopy(const Document& doc, const PdfCopy& copy, const std::string& path) {
  // fabs gives the same size whichever way round the trim edges are stored.
  double w = std::fabs(copy.trim.right - copy.trim.left);
  double h = std::fabs(copy.trim.top - copy.trim.bottom);
  // With a trim 600 wide and bleeds of 9 on each side, the MediaBox is 618 wide and the TrimBox
  // runs from 9 to 609.
  double mw = copy.bleedLeft + w + copy.bleedRight;
  double mh = copy.bleedBottom + h + copy.bleedTop;
  // Written as a negated test so that NaN sizes are refused too.
  if (!(mw > 0 && mh > 0)) throw std::runtime_error("PDF: the page has no area");

  PdfPageLayout layout;
  layout.version = copy.version;
  layout.mediaWidth = mw;
  layout.mediaHeight = mh;
  layout.trimLeft = copy.bleedLeft;
  layout.trimBottom = copy.bleedBottom;
  layout.trimRight = copy.bleedLeft + w;
  layout.trimTop = copy.bleedBottom + h;
  layout.content = PageContent(doc, copy);
  WritePdfFile(layout, path);
}

}  // namespace host
