// The documents' part of the state dump, and the SVG preview of a document.
//
//   "currentDocument": handle (0: none),
//   "documents": [{"handle", "title", "path", "current", "modified",
//                  "pageSize": {"width", "height"},
//                  "artboards": [{"left", "top", "right", "bottom"}],
//                  "art": [{"handle", "type", "userAttr", "selected", "locked",
//                           "hidden", "guide", "closed",
//                           "segments": [{"p": [h, v], "in": [h, v], "out": [h, v], "corner"}],
//                           "dictionary": [entry]}],
//                  "dictionary": [entry],
//                  "profiles": {"rgb", "cmyk", "gray": null or
//                               {"description", "space", "length"}},
//                  "settings": {the preset record's members after height},
//                  "preview": the SVG file's name (when previews were written)}],
//   "actions": [{"name", "dialogMode", "result", "code",
//                "params": [{"key", "kind", "value" (, "name" of an enumerated)}]}],
//   "outstanding": {"dictionaries", "artboardLists", "artboardProperties",
//                   "matchLists", "paramBlocks", "profiles"}
//
// An entry is {"key", "kind": "boolean", "value"} or {"key", "kind": "binary",
// "length", "base64"}. "outstanding" counts the objects handed out and not
// yet given back.
#pragma once

#include <string>

#include "Documents.h"

namespace host {

// The members above, each line ending in ",\n", to go inside the dump's
// object. `previewStem` non-empty: document n's preview is named
// previewStem + "-doc" + n + ".svg" (n from 1, in list order).
std::string DocumentsJson(const std::string& previewStem);

// The preview: the page, the artboards, the art in black and the guides in
// cyan, with v upwards as in the document.
std::string DocumentSvg(const Document& doc);

// Writes every document's preview into the folder of `dumpPath`, named as
// DocumentsJson names them; answers the stem (the dump's file name without
// its extension, with its folder), or empty (with `error`) when a preview
// cannot be written.
std::string WriteDocumentPreviews(const std::string& dumpPath, std::string& error);

}  // namespace host
