// UFileSpecCore: the one way to name files and folders and to touch the file
// system.
//
// A plain value holding an absolute path as UTF-8 text; empty means "not set".
// The path rules are text arithmetic, the same on every system:
//  - "/" and "\" both separate when a path is read; paths are joined with "/".
//  - Absolute: at least 3 characters and either a letter, ":" and a separator
//    (drive form, "C:/x") or two separators (network form, "//server/x");
//    where the system allows it (POSIX) also a text starting with a single
//    "/" ("/x"; "//" begins the network form).
//  - The root is the first 3 characters of a drive or network path and the
//    single "/" of a POSIX path. A stored path is absolute, contains no "?",
//    and ends in a separator only when it is exactly its root ("C:/", "/").
//
// Nothing here throws for a missing or unreachable file: operations answer
// false, an empty result or a null stream. Only mkdir logs (WARN).
//
// The temporary folder (set_special(kTemporary)) is the system's temporary
// path joined by "/" with "ts" and the process id; it is private to the user,
// created on first use and removed with everything in it when the process
// ends normally or is stopped by SIGINT or SIGTERM (CleanupRegistry).
#pragma once

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/ustring.h"

namespace tsu {

class UFileSpecCore {
 public:
  enum SpecialFolder {
    kDocuments = 0,
    kWorkingDirectory = 1,
    kExecutable = 2,
    kExecutableFolder = 3,
    kCommonAppData = 4,
    kAppData = 5,
    kColourProfiles = 6,
    kDesktop = 7,
    kCommonAppData2 = 8,  // the same folder as kCommonAppData
    kDocuments2 = 9,      // the same folder as kDocuments
    kTemporary = 10,
  };

  UFileSpecCore() = default;
  // set_path(path) without base; an invalid text leaves it empty.
  explicit UFileSpecCore(std::string_view path) { set_path(path); }
  explicit UFileSpecCore(SpecialFolder kind) { set_special(kind); }

  const ustring& path() const { return path_; }
  bool is_set() const;
  static bool is_absolute(std::string_view path);

  // An absolute text is trimmed of trailing separators and stored; a relative
  // one is resolved against `base` (which must be set). False leaves it
  // empty.
  bool set_path(std::string_view text, const UFileSpecCore* base = nullptr);
  bool set_path(std::string_view text, const UFileSpecCore& base) { return set_path(text, &base); }
  // A kind above 10 answers true and leaves it empty.
  bool set_special(int kind);
  // Walks the relative text from the folder held: "." and empty pieces are
  // skipped, ".." goes to the parent, other pieces are appended. The text is
  // split at "/" only (a "\" stays inside its piece). False, with the path
  // empty, for an absolute text, a "?", a ".." above the root, or an unset path.
  bool resolve(std::string_view relative);
  // C:/a/b becomes C:/a, C:/a becomes C:/, /a becomes /; false at the root.
  bool parent();
  // The last component, with or without its extension (cut at the last ".").
  ustring file_name(bool keepExtension = true) const;

  bool exists() const;
  bool is_directory() const;
  bool is_file() const;

  // The path as the system's calls take it: UTF-16, and where the system needs
  // it (Windows) longer than 248 units with backslashes and the "\\?\" prefix.
  std::u16string system_path() const;
  // The long-path rule itself, applied to a UTF-16 path.
  static std::u16string long_path_form(std::u16string path);

  std::FILE* open_stdio(const char* mode) const;
  void open_input(std::ifstream& stream, std::ios::openmode mode = std::ios::in) const;
  void open_output(std::ofstream& stream, std::ios::openmode mode = std::ios::out) const;

  // The folder's entries (files and folders, hidden ones included) in the
  // system's order; empty for an unset path or a folder that cannot be read.
  std::vector<UFileSpecCore> list() const;
  // Deletes the file or the folder with everything in it. A symbolic link is
  // deleted itself; what it points to is never touched. True when the path
  // itself was deleted.
  bool remove() const;
  // Creates the folder (not its parents). True when created or when a folder
  // is already there; otherwise logs the system error code at WARN and
  // answers false.
  bool mkdir() const;

  friend bool operator==(const UFileSpecCore& a, const UFileSpecCore& b) {
    return a.path_ == b.path_;
  }

 private:
  ustring path_;
};

// Callbacks run once when the process ends (normal exit, SIGINT, SIGTERM), in
// registration order. A callback that throws is skipped over.
class CleanupRegistry {
 public:
  static void Add(std::function<void()> cleanup);
  // Runs every registered cleanup now and forgets them (the termination hook).
  static void RunAll();
};

}  // namespace tsu
