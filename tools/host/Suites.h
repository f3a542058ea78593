// The suites the stand-in host serves, by name and version.
//
// SuitesCore.cpp serves the plug-in's lifetime, menus, timers, texts and
// paths; SuitesDocument.cpp the documents, dictionaries, art, artboards,
// paths, actions and colour, which answer kHostNotInBuildErr in this build
// (GetCurrentDocument answers kHostNoDocumentErr: this host opens none).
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

// The basic suite handed to the plug-in in every message.
const HostBasicSuite* BasicSuite();

}  // namespace host
