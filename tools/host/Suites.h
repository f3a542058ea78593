// The suites the stand-in host serves, by name and version.
//
// SuitesCore.cpp serves the plug-in's lifetime, menus, timers, texts and
// file paths; SuitesDocument.cpp the documents, dictionaries, art,
// artboards, paths, actions and colour (Documents.h keeps their state).
#pragma once

#include <string>
#include <vector>

#include "HostSuites.h"

namespace host {

struct SuiteEntry {
  const char* name;
  int version;
  const void* table;
};

// Every suite served, in one list (the core ones first).
const std::vector<SuiteEntry>& AllSuites();
std::vector<SuiteEntry> CoreSuites();
std::vector<SuiteEntry> DocumentSuites();

// A new path object of the file path suite holding `text`, and the text of
// one (false for a handle that is not a live path object).
HostFilePath NewPathObject(const std::string& text);
bool PathObjectText(HostFilePath path, std::string& text);
// The text of a live text object of the Unicode string suite.
bool UnicodeObjectText(HostUnicodeString string, std::string& text);

// The basic suite handed to the plug-in in every message.
const HostBasicSuite* BasicSuite();

}  // namespace host
