// Files, folders and the machine's well-known folders.
//
// Names avoid the Windows API's macro names (DeleteFile, GetTempPath, ...),
// so that the Win32 backend can include <windows.h> beside this header.
//
// Paths cross this interface as UTF-16 text in the system's form (what
// UFileSpecCore::system_path gives): the Windows backend hands them to the
// wide-character calls unchanged, the POSIX backend converts them to UTF-8.
// Paths the system hands back (special folders, the executable, folder
// entries) are UTF-16 as well. An invalid UTF-16 sequence ends the conversion;
// a path that converts to nothing names no file (not found).
//
// No function throws; each reports failure through its result. Every failure
// also sets LastError() (Platform.h) to the system's error number of its
// cause; MakeFolder hands the same number out through its `error` as well.
//
// The well-known folders are the system's folders of each kind, reported
// whether or not they exist (the shell's "current value"); each backend's
// file says where it finds them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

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
// only the user can use it (POSIX: mode 0700; Windows: a protected DACL that
// grants the user alone). kExists: something of that name is already there
// (a folder or not). `error` receives the system error code on kFailed and
// kExists.
MakeFolderResult MakeFolder(std::u16string_view path, bool privateToUser, std::uint32_t& error);
// True when the path is a folder (not a link) owned by the user that nobody
// else may write to; what a private temporary folder must be. (POSIX: no
// write bit for group or others; Windows: no DACL entry that lets another
// write, the system and the administrators apart, who can take any folder.)
// False is an answer, not a failure: LastError is set only when the path
// cannot be queried.
bool IsPrivateFolder(std::u16string_view path);

// The names of a folder's entries other than "." and "..", in the system's
// order, hidden ones included. False (and no names) when the folder cannot be
// searched.
bool ListFolder(std::u16string_view path, std::vector<std::u16string>& names);

// ---- opening ---------------------------------------------------------------

// C's fopen with a mode such as u"rb"; null on failure (LastError set).
std::FILE* OpenStdio(std::u16string_view path, std::u16string_view mode);
// Opens a standard file stream on the path; others may read and write the file
// meanwhile. The stream's state tells the result; LastError is set when the
// open fails.
void OpenStream(std::ifstream& stream, std::u16string_view path, std::ios::openmode mode);
void OpenStream(std::ofstream& stream, std::u16string_view path, std::ios::openmode mode);
void OpenStream(std::fstream& stream, std::u16string_view path, std::ios::openmode mode);

// ---- well-known folders ----------------------------------------------------

enum class ShellFolder {
  kDocuments,      // the user's documents (Windows: CSIDL_PERSONAL)
  kCommonAppData,  // application data of every user (CSIDL_COMMON_APPDATA)
  kAppData,        // the user's application data (CSIDL_APPDATA)
  kDesktop         // the user's desktop folder (CSIDL_DESKTOPDIRECTORY)
};

bool ShellFolderPath(ShellFolder folder, std::u16string& path);
bool WorkingFolder(std::u16string& path);
// The running program's executable file (the host's, not a loaded module's).
bool ExecutablePath(std::u16string& path);
// The system's colour-profile folder (Windows: the colour directory), or the
// folder the environment variable TESSALINE_COLOR_DIR names when it is set
// and not empty (for tests).
bool ColourFolder(std::u16string& path);
// The system's folder for temporary files (Windows: GetTempPath), without a
// trailing separator.
bool TempFolder(std::u16string& path);

}  // namespace tsp
