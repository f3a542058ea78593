// The PDF file structure of a one-page copy, written by qpdf: objects, the
// cross-reference table, the version header and the page boxes around a
// content stream given as text.
//
// This header and PdfFile.cpp are kept to C++17: qpdf's headers do not
// compile as C++20 with clang 14, so PdfFile.cpp is built as C++17 and
// nothing of the host's own C++20 headers reaches it.
#pragma once

#include <string>

namespace host {

struct PdfPageLayout {
  std::string version;                     // "1.3" to "1.7"
  double mediaWidth = 0, mediaHeight = 0;  // the MediaBox and BleedBox, from 0, 0
  double trimLeft = 0, trimBottom = 0, trimRight = 0, trimTop = 0;
  std::string content;  // the page's content stream
};

// Writes the file at `path`. Throws std::runtime_error (qpdf's errors
// included) when it cannot be written.
void WritePdfFile(const PdfPageLayout& layout, const std::string& path);

}  // namespace host
