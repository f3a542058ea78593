// Modules on POSIX: dlopen / dlsym, and an ELF64 section reader. The loader
// does not promise errno, so a failed open asks the file system: a file that
// cannot be read gives that error, one that can (not a module, a dependency
// or symbol missing) ENOEXEC.
#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/Module.h"
#include "platform/posix/Syscall.h"

namespace tsp {

ModuleHandle OpenModule(const std::string& path, std::string& error) {
  ModuleHandle m;
  m.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m.handle) {
    const char* e = dlerror();
    error = e ? e : "cannot open the module";
    posix::RecordError(::access(path.c_str(), R_OK) != 0 ? errno : ENOEXEC);
  }
  return m;
}

void* ModuleSymbol(ModuleHandle module, const std::string& name, std::string& error) {
  if (!module.handle) {
    error = "no module";
    posix::RecordError(EINVAL);
    return nullptr;
  }
  dlerror();
  void* p = dlsym(module.handle, name.c_str());
  if (!p) {
    const char* e = dlerror();
    error = e ? e : "symbol not found: " + name;
    posix::RecordError(ENOENT);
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

// The bytes of the ELF section `name` of the module file at `path`.
bool ReadModuleSection(const std::string& path, const std::string& name,
                       std::vector<std::uint8_t>& bytes, std::string& error) {
  bytes.clear();
  auto fail = [&](std::string text, int cause) {
    error = std::move(text);
    return posix::Fail(cause);
  };
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read " + path, errno != 0 ? errno : EIO);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  Elf64_Ehdr eh;
  if (!ReadAt(file, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB)
    return fail("not a 64-bit ELF module: " + path, ENOEXEC);
  if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum)
    return fail("no section table in " + path, ENOEXEC);
  auto header = [&](std::uint64_t i, Elf64_Shdr& sh) {
    return ReadAt(file, eh.e_shoff + i * sizeof(Elf64_Shdr), sh);
  };
  Elf64_Shdr names;
  if (eh.e_shoff > file.size() || !header(eh.e_shstrndx, names) || names.sh_offset > file.size() ||
      names.sh_size > file.size() - names.sh_offset)
    return fail("bad section table in " + path, ENOEXEC);
  for (std::uint64_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    if (!header(i, sh)) break;
    if (sh.sh_name >= names.sh_size) continue;
    const char* n = file.data() + names.sh_offset + sh.sh_name;
    std::size_t maxLen = names.sh_size - sh.sh_name;
    if (strnlen(n, maxLen) == maxLen || name != n) continue;
    if (sh.sh_type == SHT_NOBITS || sh.sh_offset > file.size() ||
        sh.sh_size > file.size() - sh.sh_offset)
      return fail("section " + name + " is not in the file", ENOEXEC);
    bytes.assign(file.begin() + static_cast<std::ptrdiff_t>(sh.sh_offset),
                 file.begin() + static_cast<std::ptrdiff_t>(sh.sh_offset + sh.sh_size));
    return true;
  }
  return fail("no section " + name + " in " + path, ENOENT);
}

}  // namespace

bool ReadModulePropertyList(const std::string& path, std::vector<std::uint8_t>& bytes,
                            std::string& error) {
  return ReadModuleSection(path, kPropertyListSection, bytes, error);
}

}  // namespace tsp
