// POSIX backend of the file and folder services (see Files.h).
//
// Paths are UTF-8 to the system. The well-known folders (Windows shell folder
// in brackets):
//   kDocuments      [CSIDL_PERSONAL]        XDG_DOCUMENTS_DIR (environment, then
//                                           the user's user-dirs.dirs), else
//                                           $HOME/Documents
//   kDesktop        [CSIDL_DESKTOPDIRECTORY] XDG_DESKTOP_DIR likewise, else
//                                           $HOME/Desktop
//   kAppData        [CSIDL_APPDATA]         $XDG_DATA_HOME, else $HOME/.local/share
//   kCommonAppData  [CSIDL_COMMON_APPDATA]  first absolute entry of
//                                           $XDG_DATA_DIRS, else /usr/local/share
//   colour folder   [colour directory]      $TESSALINE_COLOR_DIR when set and not
//                                           empty, else /usr/share/color/icc
//   temporary path  [GetTempPath]           $TMPDIR when absolute, else /tmp
//   executable      [module file name]      /proc/self/exe
// $HOME falls back to the password database's home folder; without either, the
// folders under it are not found (ENOENT).
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/Files.h"
#include "platform/posix/Syscall.h"
#include "platform/posix/Utf.h"

namespace tsp {

namespace {

using posix::Fail;

// The path in the system's form; false (ENOENT) when nothing of it converts.
bool Native(std::u16string_view path, std::string& native) {
  native = posix::ToUtf8(path);
  return !native.empty() || Fail(ENOENT);
}

// errno as the failure of the running operation.
bool FailErrno() { return Fail(errno); }

// lstat of the path, which it also gives in the system's form.
bool LinkStatus(std::u16string_view path, std::string& native, struct stat& st) {
  return Native(path, native) && (lstat(native.c_str(), &st) == 0 || FailErrno());
}

// The user's home folder: $HOME when absolute, else the password database.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return std::string();
}

std::string EnvAbsolute(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? std::string(value) : std::string();
}

// An XDG user folder ("XDG_DOCUMENTS_DIR"): the environment, then the user's
// user-dirs.dirs, whose lines read NAME="$HOME/..." or NAME="/...".
std::string XdgUserFolder(const char* name, const std::string& home) {
  std::string value = EnvAbsolute(name);
  if (!value.empty()) return value;
  std::string config = EnvAbsolute("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  if (config.empty()) return std::string();
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string prefix = std::string(name) + "=\"";
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::size_t close = line.find('"', prefix.size());
    if (close == std::string::npos) continue;
    std::string text = line.substr(prefix.size(), close - prefix.size());
    if (text.compare(0, 6, "$HOME/") == 0 && !home.empty()) {
      value = home + text.substr(5);
    } else if (text == "$HOME" && !home.empty()) {
      value = home;
    } else if (!text.empty() && text[0] == '/') {
      value = text;
    }
  }
  return value;
}

// A path for the caller; not found when there is none or it is not UTF-8.
bool Deliver(const std::string& utf8, std::u16string& path) {
  path = utf8.empty() ? std::u16string() : posix::ToUtf16(utf8);
  return !path.empty() || Fail(utf8.empty() ? ENOENT : EILSEQ);
}

}  // namespace

bool UsesLongPathPrefix() { return false; }
bool AcceptsSlashRoot() { return true; }

bool QueryAttributes(std::u16string_view path, std::uint32_t& attributes) {
  std::string native;
  struct stat own;
  if (!LinkStatus(path, native, own)) return false;
  struct stat target = own;
  std::uint32_t result = 0;
  if (S_ISLNK(own.st_mode)) {
    if (stat(native.c_str(), &target) != 0) return FailErrno();
    result |= kAttrLink;
  }
  if (S_ISDIR(target.st_mode)) result |= kAttrDirectory;
  if ((target.st_mode & S_IWUSR) == 0) result |= kAttrReadOnly;
  if (result == 0) result = kAttrNormal;
  attributes = result;
  return true;
}

bool SetNormalAttributes(std::u16string_view path) {
  std::string native;
  struct stat st;
  if (!LinkStatus(path, native, st)) return false;
  if (S_ISLNK(st.st_mode)) return true;
  mode_t want = st.st_mode | S_IWUSR;
  if (S_ISDIR(st.st_mode)) want |= S_IRWXU;
  if ((want & 07777) == (st.st_mode & 07777)) return true;
  return chmod(native.c_str(), want & 07777) == 0 || FailErrno();
}

bool UnlinkFile(std::u16string_view path) {
  std::string native;
  return Native(path, native) && (unlink(native.c_str()) == 0 || FailErrno());
}

bool RemoveEmptyFolder(std::u16string_view path) {
  std::string native;
  return Native(path, native) && (rmdir(native.c_str()) == 0 || FailErrno());
}

MakeFolderResult MakeFolder(std::u16string_view path, bool privateToUser, std::uint32_t& error) {
  std::string native;
  if (!Native(path, native)) {
    error = ENOENT;
    return MakeFolderResult::kFailed;
  }
  if (::mkdir(native.c_str(), privateToUser ? 0700 : 0777) == 0) return MakeFolderResult::kCreated;
  error = static_cast<std::uint32_t>(errno);
  Fail(errno);
  return error == EEXIST ? MakeFolderResult::kExists : MakeFolderResult::kFailed;
}

bool IsPrivateFolder(std::u16string_view path) {
  std::string native;
  struct stat st;
  if (!LinkStatus(path, native, st)) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool ListFolder(std::u16string_view path, std::vector<std::u16string>& names) {
  names.clear();
  std::string native;
  if (!Native(path, native)) return false;
  DIR* dir = opendir(native.c_str());
  if (!dir) return FailErrno();
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    std::u16string name = posix::ToUtf16(entry->d_name);
    // A name that is not valid UTF-8 cannot be named through this interface.
    if (posix::ToUtf8(name) == entry->d_name) names.push_back(std::move(name));
  }
  closedir(dir);
  return true;
}

std::FILE* OpenStdio(std::u16string_view path, std::u16string_view mode) {
  std::string native;
  std::string nativeMode = posix::ToUtf8(mode);
  if (!Native(path, native)) return nullptr;
  if (nativeMode.empty()) {
    Fail(EINVAL);
    return nullptr;
  }
  std::FILE* file = std::fopen(native.c_str(), nativeMode.c_str());
  if (!file) Fail(errno);
  return file;
}

namespace {

template <class Stream>
void Open(Stream& stream, std::u16string_view path, std::ios::openmode mode) {
  std::string native = posix::ToUtf8(path);  // "" fails to open, as the stream's state shows
  errno = 0;
  stream.open(native, mode);
  if (!stream.is_open()) Fail(errno != 0 ? errno : ENOENT);
}

}  // namespace

void OpenStream(std::ifstream& stream, std::u16string_view path, std::ios::openmode mode) {
  Open(stream, path, mode);
}
void OpenStream(std::ofstream& stream, std::u16string_view path, std::ios::openmode mode) {
  Open(stream, path, mode);
}
void OpenStream(std::fstream& stream, std::u16string_view path, std::ios::openmode mode) {
  Open(stream, path, mode);
}

bool ShellFolderPath(ShellFolder folder, std::u16string& path) {
  std::string home = HomeFolder();
  std::string found;
  switch (folder) {
    case ShellFolder::kDocuments:
      found = XdgUserFolder("XDG_DOCUMENTS_DIR", home);
      if (found.empty() && !home.empty()) found = home + "/Documents";
      break;
    case ShellFolder::kDesktop:
      found = XdgUserFolder("XDG_DESKTOP_DIR", home);
      if (found.empty() && !home.empty()) found = home + "/Desktop";
      break;
    case ShellFolder::kAppData:
      found = EnvAbsolute("XDG_DATA_HOME");
      if (found.empty() && !home.empty()) found = home + "/.local/share";
      break;
    case ShellFolder::kCommonAppData: {
      const char* dirs = std::getenv("XDG_DATA_DIRS");
      std::string list = dirs ? dirs : "";
      std::size_t start = 0;
      while (found.empty() && start <= list.size()) {
        std::size_t colon = list.find(':', start);
        if (colon == std::string::npos) colon = list.size();
        std::string entry = list.substr(start, colon - start);
        if (!entry.empty() && entry[0] == '/') found = entry;
        start = colon + 1;
      }
      if (found.empty()) found = "/usr/local/share";
      break;
    }
  }
  return Deliver(found, path);
}

bool WorkingFolder(std::u16string& path) {
  std::string buffer(4096, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return FailErrno();
    buffer.resize(buffer.size() * 2);
  }
  return Deliver(buffer.c_str(), path);
}

bool ExecutablePath(std::u16string& path) {
  std::string buffer(4096, '\0');
  while (true) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return FailErrno();
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      break;
    }
    if (buffer.size() > (1u << 20)) return Fail(ENAMETOOLONG);
    buffer.resize(buffer.size() * 2);
  }
  return Deliver(buffer, path);
}

bool ColourFolder(std::u16string& path) {
  const char* dir = std::getenv("TESSALINE_COLOR_DIR");
  return Deliver(dir && dir[0] ? std::string(dir) : std::string("/usr/share/color/icc"), path);
}

bool TempFolder(std::u16string& path) {
  std::string dir = EnvAbsolute("TMPDIR");
  if (dir.empty()) dir = "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return Deliver(dir, path);
}

}  // namespace tsp
