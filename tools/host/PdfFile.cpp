/*
 * Writes a one-page PDF with qpdf: an empty document gets one page dictionary whose boxes come
 * from the layout and whose content stream is the layout's text. The file is written under a
 * temporary name and then moved over the target.
 */
#include "PdfFile.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/Program.h"

namespace host {
namespace {

// A number as PDF writes it: shortest round-trip form without exponent.
std::string Num(double v) {
  if (!std::isfinite(v)) throw std::runtime_error("PDF: a box is not finite");
  // This also catches -0, which to_chars would write as "-0".
  if (v == 0) return "0";
  char buf[400];
  // Fixed notation, never exponent form, so 1e20 is written as 100000000000000000000; 400 chars
  // are enough for the longest double.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) throw std::runtime_error("PDF: a box is out of range");
  return std::string(buf, r.ptr);
}

QPDFObjectHandle Box(double left, double bottom, double right, double top) {
  QPDFObjectHandle a = QPDFObjectHandle::newArray();
  // Each number is parsed into a qpdf number object from its text, so the file holds exactly the
  // digits Num wrote.
  for (double v : {left, bottom, right, top}) a.appendItem(QPDFObjectHandle::parse(Num(v)));
  return a;
}

}  // namespace

void WritePdfFile(const PdfPageLayout& layout, const std::string& path) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  page.replaceKey("/MediaBox", Box(0, 0, layout.mediaWidth, layout.mediaHeight));
  page.replaceKey("/BleedBox", Box(0, 0, layout.mediaWidth, layout.mediaHeight));
  page.replaceKey("/TrimBox",
                  Box(layout.trimLeft, layout.trimBottom, layout.trimRight, layout.trimTop));
  page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, layout.content));
  // The page is made indirect and appended as the last page (false), which here makes it the only
  // page.
  QPDFPageDocumentHelper(pdf).addPage(pdf.makeIndirectObject(page), false);

  // Written beside the target, then renamed over it: a reader sees the whole
  // PDF or none (a failed write leaves an earlier file as it was).
  const std::string temp = path + ".writing";
  try {
    QPDFWriter writer(pdf, temp.c_str());
    // A deterministic ID makes the same layout give the same file bytes.
    writer.setDeterministicID(true);
    writer.forcePDFVersion(layout.version);
    writer.write();
  } catch (...) {
    tsp::UnlinkFile(tsp::PathFromUtf8(temp));
    throw;
  }
  // The reason is read before UnlinkFile, which could replace the platform's last error.
  if (!tsp::MoveFileReplacing(tsp::PathFromUtf8(temp), tsp::PathFromUtf8(path))) {
    const std::string reason = tsp::ErrorText(tsp::LastError());
    tsp::UnlinkFile(tsp::PathFromUtf8(temp));
    throw std::runtime_error("cannot write " + path + ": " + reason);
  }
}

}  // namespace host
