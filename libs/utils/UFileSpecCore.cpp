#include "utils/UFileSpecCore.h"

#include <utility>

#include "platform/Files.h"
#include "platform/System.h"
#include "utils/Log.h"

namespace tsu {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of the path's root: 3 for a drive or network path, 1 for a POSIX
// path starting with a single "/" (where the system has such paths), 0 for a
// relative text. Two leading separators always begin the network form, so
// "//" alone (too short for it) is no path.
std::size_t RootLength(std::string_view p) {
  if (p.size() >= 3 && IsLetter(p[0]) && p[1] == ':' && IsSeparator(p[2])) return 3;
  if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) return p.size() >= 3 ? 3 : 0;
  if (!p.empty() && p[0] == '/' && tsp::AcceptsSlashRoot()) return 1;
  return 0;
}

std::size_t LastSeparator(std::string_view p) { return p.find_last_of("/\\"); }

// Cuts the path after its last separator and trims trailing separators down
// to the root. False when the path is its root (or shorter).
bool ParentOf(ustring& path) {
  std::size_t root = RootLength(path);
  if (root == 0 || path.size() <= root) return false;
  std::size_t sep = LastSeparator(path);
  if (sep == ustring::npos) return false;
  path.resize(sep + 1);
  while (path.size() > root && IsSeparator(path.back())) path.pop_back();
  return true;
}

// `folder` + "/" + `name`, without doubling a separator after a root.
ustring Join(const ustring& folder, std::string_view name) {
  ustring out = folder;
  if (out.empty() || !IsSeparator(out.back())) out += '/';
  out += name;
  return out;
}

// The process's temporary folder path; empty until first use.
ustring& TemporaryPath() {
  static ustring path;
  return path;
}

std::vector<std::function<void()>>& Cleanups() {
  static std::vector<std::function<void()>> cleanups;
  return cleanups;
}

void LogMkdirFailure(const ustring& path, std::uint32_t error) {
  TSLOGF(kLogWarn, "UFileSpecCore::mkdir") << "cannot create \"" << path << "\", error " << error;
}

}  // namespace

bool UFileSpecCore::is_absolute(std::string_view path) { return RootLength(path) > 0; }

bool UFileSpecCore::is_set() const {
  std::size_t root = RootLength(path_);
  return root > 0 && path_.size() >= root;
}

bool UFileSpecCore::set_path(std::string_view text, const UFileSpecCore* base) {
  path_.clear();
  std::size_t root = RootLength(text);
  if (root > 0) {
    if (text.find('?') != std::string_view::npos) return false;
    while (text.size() > root && IsSeparator(text.back())) text.remove_suffix(1);
    if (LastSeparator(text) == std::string_view::npos) return false;
    path_.assign(text);
    return true;
  }
  if (base) {
    path_ = base->path_;
    return resolve(text);
  }
  return false;
}

bool UFileSpecCore::resolve(std::string_view relative) {
  ustring work;
  work.swap(path_);
  if (RootLength(work) == 0) return false;
  if (RootLength(relative) > 0 || relative.find('?') != std::string_view::npos) return false;
  while (!relative.empty() && IsSeparator(relative.back())) relative.remove_suffix(1);
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string_view::npos) slash = relative.size();
    std::string_view piece = relative.substr(start, slash - start);
    start = slash + 1;
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (!ParentOf(work)) return false;
      continue;
    }
    if (!IsSeparator(work.back())) work += '/';
    work += piece;
  }
  path_ = std::move(work);
  return true;
}

bool UFileSpecCore::parent() { return ParentOf(path_); }

ustring UFileSpecCore::file_name(bool keepExtension) const {
  std::size_t root = RootLength(path_);
  if (path_.size() <= (root > 0 ? root : 3)) return ustring();
  std::size_t sep = LastSeparator(path_);
  ustring name = sep == ustring::npos ? path_ : path_.substr(sep + 1);
  if (!keepExtension) {
    std::size_t dot = name.rfind('.');
    if (dot != ustring::npos) name.resize(dot);
  }
  return name;
}

std::u16string UFileSpecCore::long_path_form(std::u16string path) {
  if (path.size() <= 248) return path;
  for (char16_t& c : path) {
    if (c == u'/') c = u'\\';
  }
  return u"\\\\?\\" + path;
}

std::u16string UFileSpecCore::system_path() const {
  std::u16string wide = path_.to_utf16();
  // A path that is not valid UTF-8 would reach the system cut short, naming a
  // different file (an ancestor folder, for example): it names nothing.
  if (ustring(wide) != path_) return std::u16string();
  return tsp::UsesLongPathPrefix() ? long_path_form(std::move(wide)) : wide;
}

bool UFileSpecCore::exists() const {
  std::uint32_t attributes = 0;
  return is_set() && tsp::QueryAttributes(system_path(), attributes);
}

bool UFileSpecCore::is_directory() const {
  std::uint32_t attributes = 0;
  return is_set() && tsp::QueryAttributes(system_path(), attributes) &&
         (attributes & tsp::kAttrDirectory) != 0;
}

bool UFileSpecCore::is_file() const {
  std::uint32_t attributes = 0;
  return is_set() && tsp::QueryAttributes(system_path(), attributes) &&
         (attributes & tsp::kAttrDirectory) == 0;
}

std::FILE* UFileSpecCore::open_stdio(const char* mode) const {
  if (!is_set() || !mode) return nullptr;
  return tsp::OpenStdio(system_path(), ustring(mode).to_utf16());
}

void UFileSpecCore::open_input(std::ifstream& stream, std::ios::openmode mode) const {
  if (!is_set()) {
    stream.setstate(std::ios::failbit);
    return;
  }
  tsp::OpenStream(stream, system_path(), mode | std::ios::in);
}

void UFileSpecCore::open_output(std::ofstream& stream, std::ios::openmode mode) const {
  if (!is_set()) {
    stream.setstate(std::ios::failbit);
    return;
  }
  tsp::OpenStream(stream, system_path(), mode | std::ios::out);
}

std::vector<UFileSpecCore> UFileSpecCore::list() const {
  std::vector<UFileSpecCore> entries;
  if (!is_set()) return entries;
  std::vector<std::u16string> names;
  if (!tsp::ListFolder(system_path(), names)) return entries;
  for (const std::u16string& name : names) {
    UFileSpecCore entry;
    // A name a path here cannot hold (with "?", say) is left out.
    if (entry.set_path(Join(path_, ustring(name)))) entries.push_back(std::move(entry));
  }
  return entries;
}

bool UFileSpecCore::remove() const {
  if (!is_set()) return false;
  std::u16string sys = system_path();
  if (sys.empty()) return false;
  std::uint32_t attributes = 0;
  bool known = tsp::QueryAttributes(sys, attributes);
  // A link goes by itself: following it would empty the folder it points to.
  if (known && (attributes & tsp::kAttrLink) != 0) return tsp::UnlinkFile(sys);
  if (known && (attributes & tsp::kAttrDirectory) != 0) {
    // A read-only folder must become writable before its entries can go.
    tsp::SetNormalAttributes(sys);
    for (const UFileSpecCore& entry : list()) entry.remove();
  }
  tsp::SetNormalAttributes(sys);
  if (tsp::UnlinkFile(sys)) return true;
  return tsp::RemoveEmptyFolder(sys);
}

bool UFileSpecCore::mkdir() const {
  std::uint32_t error = 0;
  switch (tsp::MakeFolder(system_path(), false, error)) {
    case tsp::MakeFolderResult::kCreated:
      return true;
    case tsp::MakeFolderResult::kExists:
      // Only a folder counts: a file of that name is no folder to use.
      if (is_directory()) return true;
      break;
    case tsp::MakeFolderResult::kFailed:
      break;
  }
  LogMkdirFailure(path_, error);
  return false;
}

bool UFileSpecCore::set_special(int kind) {
  path_.clear();
  if (kind < 0) return false;
  if (kind > kTemporary) return true;
  std::u16string found;
  bool ok = false;
  switch (kind) {
    case kDocuments:
    case kDocuments2:
      ok = tsp::ShellFolderPath(tsp::ShellFolder::kDocuments, found);
      break;
    case kCommonAppData:
    case kCommonAppData2:
      ok = tsp::ShellFolderPath(tsp::ShellFolder::kCommonAppData, found);
      break;
    case kAppData:
      ok = tsp::ShellFolderPath(tsp::ShellFolder::kAppData, found);
      break;
    case kDesktop:
      ok = tsp::ShellFolderPath(tsp::ShellFolder::kDesktop, found);
      break;
    case kWorkingDirectory:
      ok = tsp::WorkingFolder(found);
      break;
    case kColourProfiles:
      ok = tsp::ColourFolder(found);
      break;
    case kExecutable:
    case kExecutableFolder:
      ok = tsp::ExecutablePath(found);
      break;
    case kTemporary: {
      ustring& temporary = TemporaryPath();
      if (temporary.empty()) {
        std::u16string system;
        if (!tsp::TempFolder(system)) return false;
        ustring candidate = Join(ustring(system), ustring("ts%0").arg(tsp::ProcessId()));
        // Whatever an earlier process of the same id left there goes first.
        UFileSpecCore old;
        if (old.set_path(candidate)) old.remove();
        temporary = candidate;
      }
      if (!set_path(temporary)) return false;
      std::u16string sys = system_path();
      // The folder must be ours alone: a folder someone else made under the
      // predictable name (or a link put there) is refused.
      if (is_directory()) {
        if (tsp::IsPrivateFolder(sys)) return true;
        path_.clear();
        return false;
      }
      std::uint32_t error = 0;
      tsp::MakeFolderResult made = tsp::MakeFolder(sys, true, error);
      if (made != tsp::MakeFolderResult::kCreated) {
        if (made == tsp::MakeFolderResult::kExists && tsp::IsPrivateFolder(sys)) return true;
        LogMkdirFailure(path_, error);
        path_.clear();
        return false;
      }
      CleanupRegistry::Add([folder = path_] {
        UFileSpecCore temporary;
        if (temporary.set_path(folder)) temporary.remove();
      });
      return true;
    }
  }
  if (!ok) return false;
  if (!set_path(ustring(found))) return false;
  return kind == kExecutableFolder ? parent() : true;
}

void CleanupRegistry::Add(std::function<void()> cleanup) {
  std::vector<std::function<void()>>& cleanups = Cleanups();
  cleanups.push_back(std::move(cleanup));
  tsp::InstallTerminationHook(&CleanupRegistry::RunAll);
}

void CleanupRegistry::RunAll() {
  std::vector<std::function<void()>> cleanups;
  cleanups.swap(Cleanups());
  for (const std::function<void()>& cleanup : cleanups) {
    try {
      cleanup();
    } catch (...) {
    }
  }
}

}  // namespace tsu
