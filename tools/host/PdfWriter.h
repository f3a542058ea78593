// Writes a document's copy as a one-page PDF file: the page's boxes and the
// path operators of the document's art are made here, the file structure by
// qpdf (PdfFile.h).
#pragma once

#include <string>

#include "Documents.h"

namespace host {

struct PdfCopy {
  std::string version = "1.4";  // "1.3" to "1.7"
  HostRealRect trim{};          // the page in document coordinates: the TrimBox
  double bleedLeft = 0, bleedTop = 0, bleedRight = 0, bleedBottom = 0;
};

// The page's content stream: every art object of `doc` that is neither a
// guide nor hidden, stroked in black, in document coordinates moved so that
// `copy.trim` lands on the TrimBox.
std::string PageContent(const Document& doc, const PdfCopy& copy);

// Writes the file at `path`. The MediaBox and the BleedBox are the TrimBox
// grown by the bleeds; the MediaBox starts at 0, 0. Throws std::runtime_error
// (qpdf's errors included) when the file cannot be written.
void WritePdfCopy(const Document& doc, const PdfCopy& copy, const std::string& path);

}  // namespace host
