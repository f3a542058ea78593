// The stand-in host's own document file: what `save FILE` writes and
// `open FILE` reads. It keeps everything a document holds except its
// modified flag: title, page size, the preset settings, artboards, the
// dictionary, working-space profiles, and the art with its segments, user
// attributes and dictionary.
//
// The format is text, one record per line, words separated by one blank,
// texts in double quotes with \" \\ \n escapes, numbers as the shortest text
// that reads back the same, byte blocks in base64:
//
//   tessaline-host-document 1
//   title "Untitled-1"
//   page W H
//   settings colorMode units bleed previewMode rasterResolution transparencyGrid
//            artboardLayout artboardRowsOrColumns artboardCount   (one line)
//   artboard LEFT TOP RIGHT BOTTOM            (one or more, artboard 0 first)
//   entry "KEY" boolean 0|1                    (the document's dictionary)
//   entry "KEY" binary "BASE64"
//   profile rgb|cmyk|gray "BASE64"
//   art TYPE USERATTR CLOSED                   (in paint order, bottom first)
//   segment PH PV INH INV OUTH OUTV CORNER     (of the art above)
//   art-entry ...                              (as entry, of the art above)
//   end
//
// A file is outside data: the reader checks every record, number and count
// (at most 1000000 art objects, 32767 segments each, 64 MiB of file) and
// answers false with a message naming the line.
#pragma once

#include <string>

#include "Documents.h"

namespace host {

std::string WriteDocumentText(const Document& doc);
// Fills `doc` (handles not set) from `text`.
bool ReadDocumentText(const std::string& text, Document& doc, std::string& error);

// `save FILE`: writes the current document to `path`, which becomes its
// path; its title becomes the file name and it is no longer modified.
bool SaveCurrentDocument(const std::string& path, std::string& error);
// `open FILE`: reads the file into a new document, which becomes current.
bool OpenDocument(const std::string& path, std::string& error);

}  // namespace host
