/*
 * Looks up documents, art and dictionary references in the one store by searching the lists for a
 * handle, so handle 0, or a handle whose object was erased, finds null. AddDocument gives each
 * document its handle and makes it current. Closing makes the last remaining document current.
 */
#include "Documents.h"

#include <algorithm>

namespace host {

DocumentStore& Docs() {
  static DocumentStore store;
  return store;
}

Document* FindDocument(std::size_t handle) {
  if (handle == 0) return nullptr;
  for (Document& d : Docs().documents) {
    if (d.handle == handle) return &d;
  }
  return nullptr;
}

Document* CurrentDocument() { return FindDocument(Docs().current); }

Art* FindArt(std::size_t handle, Document** owner) {
  if (handle == 0) return nullptr;
  for (Document& d : Docs().documents) {
    for (Art& a : d.art) {
      if (a.handle == handle) {
        if (owner) *owner = &d;
        return &a;
      }
    }
  }
  return nullptr;
}

Dictionary* FindDictionary(std::size_t ref) {
  auto it = Docs().dictRefs.find(ref);
  if (it == Docs().dictRefs.end()) return nullptr;
  Document* doc = FindDocument(it->second.document);
  if (!doc) return nullptr;
  if (it->second.art == 0) return &doc->dictionary;
  Document* owner = nullptr;
  Art* art = FindArt(it->second.art, &owner);
  // The art must still belong to the document the reference names; the same handle found under
  // another document gives null.
  return art && owner == doc ? &art->dictionary : nullptr;
}

Document& AddDocument(Document doc) {
  DocumentStore& s = Docs();
  doc.handle = s.NewHandle();
  s.documents.push_back(std::move(doc));
  s.current = s.documents.back().handle;
  return s.documents.back();
}

Document MakeDocument(const std::string& title, double width, double height) {
  Document doc;
  // An empty title takes the next untitled number: the third untitled document made is
  // "Untitled-3", and closing documents never lowers the counter.
  doc.title = title.empty() ? "Untitled-" + std::to_string(++Docs().untitled) : title;
  doc.pageSize = {width, height};
  // Artboard 0 covers the page as left, top, right, bottom: 612 by 792 gives (0, 792, 612, 0).
  doc.artboards.push_back({0, height, width, 0});
  return doc;
}

bool CloseCurrentDocument() {
  DocumentStore& s = Docs();
  auto it = std::find_if(s.documents.begin(), s.documents.end(),
                         [&](const Document& d) { return d.handle == s.current; });
  if (it == s.documents.end()) return false;
  s.documents.erase(it);
  // The last entry is the newest open document, since AddDocument appends.
  s.current = s.documents.empty() ? 0 : s.documents.back().handle;
  return true;
}

HostRealRect ExportRect(const Document& doc, int majorVersion) {
  if (majorVersion >= 14 && !doc.artboards.empty()) return doc.artboards.front();
  return {0, doc.pageSize.v, doc.pageSize.h, 0};
}

}  // namespace host
