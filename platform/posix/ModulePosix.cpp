// Modules on POSIX: dlopen / dlsym, and an ELF64 section reader.
#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/Module.h"

namespace tsp {

ModuleHandle OpenModule(const std::string& path, std::string& error) {
  ModuleHandle m;
  m.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m.handle) {
    const char* e = dlerror();
    error = e ? e : "cannot open the module";
  }
  return m;
}

void* ModuleSymbol(ModuleHandle module, const std::string& name, std::string& error) {
  if (!module.handle) {
    error = "no module";
    return nullptr;
  }
  dlerror();
  void* p = dlsym(module.handle, name.c_str());
  if (!p) {
    const char* e = dlerror();
    error = e ? e : "symbol not found: " + name;
  }
  return p;
}

namespace {

// Copies a T from `file` at `offset` when it fits.
template <class T>
bool ReadAt(const std::string& file, std::uint64_t offset, T& out) {
  if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
  std::memcpy(&out, file.data() + offset, sizeof(T));
  return true;
}

}  // namespace

bool ReadModuleSection(const std::string& path, const std::string& name,
                       std::vector<std::uint8_t>& bytes, std::string& error) {
  bytes.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  Elf64_Ehdr eh;
  if (!ReadAt(file, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB) {
    error = "not a 64-bit ELF module: " + path;
    return false;
  }
  if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum) {
    error = "no section table in " + path;
    return false;
  }
  auto header = [&](std::uint64_t i, Elf64_Shdr& sh) {
    return ReadAt(file, eh.e_shoff + i * sizeof(Elf64_Shdr), sh);
  };
  Elf64_Shdr names;
  if (eh.e_shoff > file.size() || !header(eh.e_shstrndx, names) || names.sh_offset > file.size() ||
      names.sh_size > file.size() - names.sh_offset) {
    error = "bad section table in " + path;
    return false;
  }
  for (std::uint64_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    if (!header(i, sh)) break;
    if (sh.sh_name >= names.sh_size) continue;
    const char* n = file.data() + names.sh_offset + sh.sh_name;
    std::size_t maxLen = names.sh_size - sh.sh_name;
    if (strnlen(n, maxLen) == maxLen || name != n) continue;
    if (sh.sh_type == SHT_NOBITS || sh.sh_offset > file.size() ||
        sh.sh_size > file.size() - sh.sh_offset) {
      error = "section " + name + " is not in the file";
      return false;
    }
    bytes.assign(file.begin() + static_cast<std::ptrdiff_t>(sh.sh_offset),
                 file.begin() + static_cast<std::ptrdiff_t>(sh.sh_offset + sh.sh_size));
    return true;
  }
  error = "no section " + name + " in " + path;
  return false;
}

}  // namespace tsp
