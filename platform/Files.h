// Files, folders and the machine's well-known folders.
//
// Names avoid the Windows API's macro names (DeleteFile, GetTempPath, ...),
// so that the Win32 backend can include <windows.h> beside this header.
//
// Paths cross this interface as UTF-16 text in the system's form (what
// UFileSpecCore::system_path gives): the Windows backend hands them to the
// wide-character calls unchanged, the POSIX backend converts them to UTF-8.
// Paths the system hands back (special folders, the executable, folder
// entries) are UTF-16 as well. An invalid UTF-16 sequence ends the conversion.
//
// No function throws; each reports failure through its result.
//
// POSIX mapping of the special folders (Windows shell folder in brackets):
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
// $HOME falls back to the password database's home folder. Folders are
// reported whether or not they exist (the shell's "current value").
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace tsp {

// ---- path form -------------------------------------------------------------

// True when the system takes long paths only with the "\\?\" prefix (Windows).
bool UsesLongPathPrefix();
// True when a path starting with a single "/" is absolute (POSIX).
bool AcceptsSlashRoot();

// ---- attributes ------------------------------------------------------------

enum FileAttribute : std::uint32_t {
  kAttrReadOnly = 0x1,
  kAttrDirectory = 0x10,
  kAttrNormal = 0x80,
  // The path itself is a symbolic link (Windows: a reparse point). The other
  // bits describe what the link points to.
  kAttrLink = 0x400,
};

// The attributes of the path (following links for kAttrDirectory and
// kAttrReadOnly). False when the path cannot be queried (missing, dangling
// link, no permission).
bool QueryAttributes(std::u16string_view path, std::uint32_t& attributes);
// Makes the path writable for its owner (clears the read-only attribute); on a
// folder also lets its owner list and change it. A link is left alone.
bool SetNormalAttributes(std::u16string_view path);

// ---- changing the file system ----------------------------------------------

// Deletes a file, or a symbolic link itself (never its target). Fails on a folder.
bool UnlinkFile(std::u16string_view path);
// Removes an empty folder.
bool RemoveEmptyFolder(std::u16string_view path);

enum class MakeFolderResult { kCreated, kExists, kFailed };
// Creates the folder (not its parents). `privateToUser` creates it so that
// only the user can use it (POSIX mode 0700). kExists: something of that name
// is already there (a folder or not). `error` receives the system error code
// on kFailed and kExists.
MakeFolderResult MakeFolder(std::u16string_view path, bool privateToUser, std::uint32_t& error);
// True when the path is a folder (not a link) owned by the user that nobody
// else may write to; what a private temporary folder must be.
bool IsPrivateFolder(std::u16string_view path);

// The names of a folder's entries other than "." and "..", in the system's
// order, hidden ones included. False (and no names) when the folder cannot be
// searched.
bool ListFolder(std::u16string_view path, std::vector<std::u16string>& names);

// ---- opening ---------------------------------------------------------------

// C's fopen with a mode such as u"rb"; null on failure.
std::FILE* OpenStdio(std::u16string_view path, std::u16string_view mode);
// Opens a standard file stream on the path; others may read and write the file
// meanwhile. The stream's state tells the result.
void OpenStream(std::ifstream& stream, std::u16string_view path, std::ios::openmode mode);
void OpenStream(std::ofstream& stream, std::u16string_view path, std::ios::openmode mode);
void OpenStream(std::fstream& stream, std::u16string_view path, std::ios::openmode mode);

// ---- well-known folders ----------------------------------------------------

enum class ShellFolder { kDocuments, kCommonAppData, kAppData, kDesktop };

bool ShellFolderPath(ShellFolder folder, std::u16string& path);
bool WorkingFolder(std::u16string& path);
// The running program's executable file (the host's, not a loaded module's).
bool ExecutablePath(std::u16string& path);
// The system's colour-profile folder; see the mapping above.
bool ColourFolder(std::u16string& path);
// The system's folder for temporary files, without a trailing separator.
bool TempFolder(std::u16string& path);

}  // namespace tsp
