// Loadable modules: open a shared module, resolve a symbol, and read a
// module file's plug-in property list without running any of its code.
//
// A plug-in host uses these to find a plug-in's property list and entry.
// Functions report failure through their result and an error text; each
// failure also sets LastError() (Platform.h) to the system's error number of
// its cause (a missing file or symbol: not found; a file that is not a module
// of this platform: POSIX ENOEXEC).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace tsp {

// An open module; closing is left to the process's end (a host keeps its
// plug-ins mapped for its whole life).
struct ModuleHandle {
  void* handle = nullptr;
};

// Opens the module file at `path` (its symbols stay local to it). On failure
// the result's handle is null and `error` holds the loader's text.
ModuleHandle OpenModule(const std::string& path, std::string& error);

// The address of the exported symbol `name`, or null (with `error` set).
void* ModuleSymbol(ModuleHandle module, const std::string& name, std::string& error);

// Where a module file carries its plug-in property list: on POSIX the whole
// ELF section kPropertyListSection (possibly followed by alignment padding);
// on Windows the resource of type kPropertyListResourceType, id
// kPropertyListResourceId and language kPropertyListResourceLanguage (U.S.
// English), exactly the list's bytes.
inline constexpr char kPropertyListSection[] = ".tspipl";
inline constexpr char16_t kPropertyListResourceType[] = u"PIPL";
inline constexpr std::uint16_t kPropertyListResourceId = 16000;
inline constexpr std::uint16_t kPropertyListResourceLanguage = 1033;

// Reads the plug-in property list of the module file at `path` without
// running anything of it. False (with `error` set) when the file cannot be
// read, is not a module of this platform, or carries no list (not found).
// Every offset and size of the file is checked against the file's length.
bool ReadModulePropertyList(const std::string& path, std::vector<std::uint8_t>& bytes,
                            std::string& error);

}  // namespace tsp
