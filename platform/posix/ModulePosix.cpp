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

// A module file read piecewise: only the ELF header, the section table, the
// section names and the wanted section are read, not the whole file (a module
// with debug information runs to tens of megabytes).
class FileRanges {
 public:
  explicit FileRanges(const std::string& path) : in_(path, std::ios::binary) {
    if (in_ && in_.seekg(0, std::ios::end)) size_ = static_cast<std::uint64_t>(in_.tellg());
  }
  bool Opened() const { return static_cast<bool>(in_); }
  std::uint64_t Size() const { return size_; }
  // The `n` bytes at `offset` into `out`, when they lie inside the file.
  bool Read(std::uint64_t offset, std::uint64_t n, void* out) {
    if (offset > size_ || size_ - offset < n) return false;
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
    return static_cast<std::uint64_t>(in_.gcount()) == n;
  }
  template <class T>
  bool ReadAt(std::uint64_t offset, T& out) {
    return Read(offset, sizeof(T), &out);
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

// The bytes of the ELF section `name` of the module file at `path`.
bool ReadModuleSection(const std::string& path, const std::string& name,
                       std::vector<std::uint8_t>& bytes, std::string& error) {
  bytes.clear();
  auto fail = [&](std::string text, int cause) {
    error = std::move(text);
    return posix::Fail(cause);
  };
  errno = 0;
  FileRanges file(path);
  if (!file.Opened()) return fail("cannot read " + path, errno != 0 ? errno : EIO);

  Elf64_Ehdr eh;
  if (!file.ReadAt(0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB)
    return fail("not a 64-bit ELF module: " + path, ENOEXEC);
  if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum)
    return fail("no section table in " + path, ENOEXEC);
  auto header = [&](std::uint64_t i, Elf64_Shdr& sh) {
    return file.ReadAt(eh.e_shoff + i * sizeof(Elf64_Shdr), sh);
  };
  Elf64_Shdr names;
  std::string nameTable;
  if (eh.e_shoff > file.Size() || !header(eh.e_shstrndx, names) || names.sh_offset > file.Size() ||
      names.sh_size > file.Size() - names.sh_offset)
    return fail("bad section table in " + path, ENOEXEC);
  nameTable.resize(names.sh_size);
  if (!file.Read(names.sh_offset, names.sh_size, nameTable.data()))
    return fail("bad section table in " + path, ENOEXEC);
  for (std::uint64_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    if (!header(i, sh)) break;
    if (sh.sh_name >= names.sh_size) continue;
    const char* n = nameTable.data() + sh.sh_name;
    std::size_t maxLen = names.sh_size - sh.sh_name;
    if (strnlen(n, maxLen) == maxLen || name != n) continue;
    if (sh.sh_type == SHT_NOBITS || sh.sh_offset > file.Size() ||
        sh.sh_size > file.Size() - sh.sh_offset)
      return fail("section " + name + " is not in the file", ENOEXEC);
    bytes.resize(sh.sh_size);
    if (!file.Read(sh.sh_offset, sh.sh_size, bytes.data()))
      return fail("section " + name + " is not in the file", ENOEXEC);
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
