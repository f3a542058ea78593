// Modules on Windows: LoadLibraryExW / GetProcAddress, and the property list
// read as a resource of the module loaded as an image resource only (none of
// its code runs, nothing it imports is loaded). Paths are UTF-8.
#include <memory>

#include "platform/Module.h"
#include "platform/win32/Win32.h"

namespace tsp {

namespace {

// The path for the wide API; false (with `error`) when it is not UTF-8.
bool WidePath(const std::string& path, std::wstring& wide, std::string& error) {
  wide = win32::WideFromUtf8(path);
  if (!wide.empty()) return true;
  error = "not a usable path: " + path;
  return win32::Fail(path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_NO_UNICODE_TRANSLATION);
}

bool IsAbsolute(const std::wstring& path) {
  return (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
         (path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') &&
          (path[1] == L'\\' || path[1] == L'/'));
}

// The loader's text for a failure: the system's, with the path.
std::string LoaderText(DWORD code, const std::string& path) {
  return path + ": " + ErrorText(code);
}

struct ModuleFreer {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};

}  // namespace

ModuleHandle OpenModule(const std::string& path, std::string& error) {
  ModuleHandle m;
  std::wstring wide;
  if (!WidePath(path, wide, error)) return m;
  // An absolute path finds the module's own DLLs beside it.
  m.handle =
      LoadLibraryExW(wide.c_str(), nullptr, IsAbsolute(wide) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
  if (!m.handle) {
    const DWORD code = GetLastError();
    error = LoaderText(code, path);
    win32::RecordError(code);
  }
  return m;
}

void* ModuleSymbol(ModuleHandle module, const std::string& name, std::string& error) {
  if (!module.handle) {
    error = "no module";
    win32::RecordError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  FARPROC p = GetProcAddress(static_cast<HMODULE>(module.handle), name.c_str());
  if (!p) {
    const DWORD code = GetLastError();
    error = "symbol not found: " + name + " (" + ErrorText(code) + ")";
    win32::RecordError(code);
    return nullptr;
  }
  return reinterpret_cast<void*>(p);
}

bool ReadModulePropertyList(const std::string& path, std::vector<std::uint8_t>& bytes,
                            std::string& error) {
  bytes.clear();
  auto fail = [&](std::string text) {
    const DWORD code = GetLastError();
    error = std::move(text) + ": " + ErrorText(code);
    return win32::Fail(code);
  };
  std::wstring wide;
  if (!WidePath(path, wide, error)) return false;
  std::unique_ptr<HINSTANCE__, ModuleFreer> module(LoadLibraryExW(
      wide.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  if (!module) return fail("cannot read " + path);
  const std::wstring type = win32::Wide(kPropertyListResourceType);
  HRSRC resource =
      FindResourceExW(module.get(), type.c_str(), MAKEINTRESOURCEW(kPropertyListResourceId),
                      kPropertyListResourceLanguage);
  if (!resource) return fail("no property list resource in " + path);
  const DWORD size = SizeofResource(module.get(), resource);
  HGLOBAL loaded = LoadResource(module.get(), resource);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return fail("cannot load the property list of " + path);
  const auto* begin = static_cast<const std::uint8_t*>(data);
  bytes.assign(begin, begin + size);
  return true;
}

}  // namespace tsp
