// Win32 backend of the file and folder services (see Files.h).
//
// Paths reach the wide-character API as they come (UFileSpecCore gives long
// ones the "\\?\" prefix with backslashes only). The well-known folders:
//   kDocuments      SHGetFolderPathW(CSIDL_PERSONAL), the current value
//   kCommonAppData  SHGetFolderPathW(CSIDL_COMMON_APPDATA)
//   kAppData        SHGetFolderPathW(CSIDL_APPDATA)
//   kDesktop        SHGetFolderPathW(CSIDL_DESKTOPDIRECTORY)
//   colour folder   %TESSALINE_COLOR_DIR% when set and not empty, else
//                   GetColorDirectoryW of the local machine
//   temporary path  GetTempPathW
//   executable      GetModuleFileNameW of the process's main module
// A private folder is created with a protected DACL that grants the user
// alone full control; it counts as private when it is a folder (not a
// reparse point) owned by the user whose DACL lets nobody else write to it
// (but the system itself and the administrators, who can take any folder).
#include <aclapi.h>
#include <icm.h>
#include <sddl.h>
#include <shlobj.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/Files.h"
#include "platform/win32/Win32.h"

namespace tsp {

namespace {

using win32::Fail;
using win32::Wide;

bool FailLast() { return Fail(GetLastError()); }

// The path as the API takes it; false (not found) for an empty one. After
// the "\\?\" prefix the system takes no "/" (it fails with 123, or finds
// nothing): any that came along become "\".
bool Native(std::u16string_view path, std::wstring& native) {
  native = Wide(path);
  if (native.starts_with(L"\\\\?\\")) {
    for (wchar_t& c : native) {
      if (c == L'/') c = L'\\';
    }
  }
  return !native.empty() || Fail(ERROR_FILE_NOT_FOUND);
}

bool Deliver(std::wstring_view found, std::u16string& path) {
  path = win32::FromWide(found);
  return !path.empty() || Fail(ERROR_FILE_NOT_FOUND);
}

struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The current user's SID, copied out of the process token.
bool UserSid(std::vector<std::uint8_t>& sid) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return FailLast();
  Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return FailLast();
  std::vector<std::uint8_t> buffer(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return FailLast();
  PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  sid.assign(static_cast<std::uint8_t*>(user),
             static_cast<std::uint8_t*>(user) + GetLengthSid(user));
  return true;
}

// Every access right that changes a folder, its entries or its protection.
constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                               FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                               WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Whether the SID is the local system or the administrators group.
bool IsSystemOrAdministrators(PSID sid) {
  return IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

struct LocalFreer {
  void operator()(void* p) const { LocalFree(p); }
};

}  // namespace

bool UsesLongPathPrefix() { return true; }
bool AcceptsSlashRoot() { return false; }

bool QueryAttributes(std::u16string_view path, std::uint32_t& attributes) {
  std::wstring native;
  if (!Native(path, native)) return false;
  const DWORD own = GetFileAttributesW(native.c_str());
  if (own == INVALID_FILE_ATTRIBUTES) return FailLast();
  DWORD target = own;
  std::uint32_t result = 0;
  if (own & FILE_ATTRIBUTE_REPARSE_POINT) {
    // What the link points to: a dangling link cannot be opened.
    Handle file(CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return FailLast();
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info)) return FailLast();
    target = info.dwFileAttributes;
    result |= kAttrLink;
  }
  if (target & FILE_ATTRIBUTE_DIRECTORY) result |= kAttrDirectory;
  if (target & FILE_ATTRIBUTE_READONLY) result |= kAttrReadOnly;
  if (result == 0) result = kAttrNormal;
  attributes = result;
  return true;
}

bool SetNormalAttributes(std::u16string_view path) {
  std::wstring native;
  if (!Native(path, native)) return false;
  const DWORD own = GetFileAttributesW(native.c_str());
  if (own == INVALID_FILE_ATTRIBUTES) return FailLast();
  if (own & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  DWORD want = own & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (want == own) return true;
  if (want == 0) want = FILE_ATTRIBUTE_NORMAL;
  return SetFileAttributesW(native.c_str(), want) || FailLast();
}

bool UnlinkFile(std::u16string_view path) {
  std::wstring native;
  if (!Native(path, native)) return false;
  const DWORD own = GetFileAttributesW(native.c_str());
  // A link to a folder is removed as a folder; the folder it names stays.
  if (own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT) &&
      (own & FILE_ATTRIBUTE_DIRECTORY)) {
    return RemoveDirectoryW(native.c_str()) || FailLast();
  }
  return DeleteFileW(native.c_str()) || FailLast();
}

bool RemoveEmptyFolder(std::u16string_view path) {
  std::wstring native;
  return Native(path, native) && (RemoveDirectoryW(native.c_str()) || FailLast());
}

MakeFolderResult MakeFolder(std::u16string_view path, bool privateToUser, std::uint32_t& error) {
  std::wstring native;
  if (!Native(path, native)) {
    error = ERROR_FILE_NOT_FOUND;
    return MakeFolderResult::kFailed;
  }
  BOOL made = FALSE;
  if (privateToUser) {
    std::vector<std::uint8_t> sid;
    if (!UserSid(sid)) {
      error = LastError();
      return MakeFolderResult::kFailed;
    }
    // Protected (nothing inherited), full control for the user alone, kept
    // by what is made inside.
    EXPLICIT_ACCESS_W access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName = static_cast<LPWSTR>(static_cast<void*>(sid.data()));
    PACL rawAcl = nullptr;
    const DWORD status = SetEntriesInAclW(1, &access, nullptr, &rawAcl);
    if (status != ERROR_SUCCESS) {
      error = status;
      Fail(status);
      return MakeFolderResult::kFailed;
    }
    std::unique_ptr<void, LocalFreer> acl(rawAcl);
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, rawAcl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED) ||
        !SetSecurityDescriptorOwner(&descriptor, sid.data(), FALSE)) {
      error = GetLastError();
      Fail(error);
      return MakeFolderResult::kFailed;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    made = CreateDirectoryW(native.c_str(), &attributes);
  } else {
    made = CreateDirectoryW(native.c_str(), nullptr);
  }
  if (made) return MakeFolderResult::kCreated;
  error = GetLastError();
  Fail(error);
  return error == ERROR_ALREADY_EXISTS ? MakeFolderResult::kExists : MakeFolderResult::kFailed;
}

bool IsPrivateFolder(std::u16string_view path) {
  std::wstring native;
  if (!Native(path, native)) return false;
  const DWORD own = GetFileAttributesW(native.c_str());
  if (own == INVALID_FILE_ATTRIBUTES) return FailLast();
  if (!(own & FILE_ATTRIBUTE_DIRECTORY) || (own & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  std::vector<std::uint8_t> user;
  if (!UserSid(user)) return false;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR rawDescriptor = nullptr;
  const DWORD status = GetNamedSecurityInfoW(native.c_str(), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                             &owner, nullptr, &dacl, nullptr, &rawDescriptor);
  if (status != ERROR_SUCCESS) return Fail(status);
  std::unique_ptr<void, LocalFreer> descriptor(rawDescriptor);
  if (!owner || !EqualSid(owner, user.data())) return false;
  // No DACL at all lets everyone in.
  if (!dacl) return false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* rawAce = nullptr;
    if (!GetAce(dacl, i, &rawAce)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(rawAce);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(rawAce);
    PSID who = const_cast<DWORD*>(&ace->SidStart);
    if ((ace->Mask & kWriteRights) != 0 && !EqualSid(who, user.data()) &&
        !IsSystemOrAdministrators(who)) {
      return false;
    }
  }
  return true;
}

bool ListFolder(std::u16string_view path, std::vector<std::u16string>& names) {
  names.clear();
  std::wstring pattern;
  if (!Native(path, pattern)) return false;
  // A "\\?\" path takes backslashes only.
  if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  HANDLE find =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return FailLast();
  do {
    const std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    names.push_back(win32::FromWide(name));
  } while (FindNextFileW(find, &entry));
  const DWORD error = GetLastError();
  FindClose(find);
  if (error != ERROR_NO_MORE_FILES) {
    names.clear();
    return Fail(error);
  }
  return true;
}

std::FILE* OpenStdio(std::u16string_view path, std::u16string_view mode) {
  std::wstring native;
  if (!Native(path, native)) return nullptr;
  if (mode.empty()) {
    Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SetLastError(0);
  std::FILE* file = _wfopen(native.c_str(), Wide(mode).c_str());
  if (!file) {
    const DWORD error = GetLastError();
    Fail(error != 0 ? error : ERROR_INVALID_PARAMETER);
  }
  return file;
}

namespace {

template <class Stream>
void Open(Stream& stream, std::u16string_view path, std::ios::openmode mode) {
  std::wstring native = Wide(path);
  if (native.empty()) {
    stream.setstate(std::ios::failbit);
    Fail(ERROR_FILE_NOT_FOUND);
    return;
  }
  SetLastError(0);
  stream.open(std::filesystem::path(native), mode);
  if (!stream.is_open()) {
    const DWORD error = GetLastError();
    Fail(error != 0 ? error : ERROR_FILE_NOT_FOUND);
  }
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
  int csidl = CSIDL_PERSONAL;
  switch (folder) {
    case ShellFolder::kDocuments:
      csidl = CSIDL_PERSONAL;
      break;
    case ShellFolder::kCommonAppData:
      csidl = CSIDL_COMMON_APPDATA;
      break;
    case ShellFolder::kAppData:
      csidl = CSIDL_APPDATA;
      break;
    case ShellFolder::kDesktop:
      csidl = CSIDL_DESKTOPDIRECTORY;
      break;
  }
  wchar_t buffer[MAX_PATH] = L"";
  const HRESULT result = SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer);
  // A failing HRESULT of the Win32 facility carries the system's number.
  if (FAILED(result)) {
    return Fail(HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result)
                                                           : ERROR_FILE_NOT_FOUND);
  }
  return Deliver(buffer, path);
}

bool WorkingFolder(std::u16string& path) {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return FailLast();
  std::wstring buffer(size, L'\0');
  const DWORD n = GetCurrentDirectoryW(size, buffer.data());
  if (n == 0 || n >= size) return n == 0 ? FailLast() : Fail(ERROR_INSUFFICIENT_BUFFER);
  buffer.resize(n);
  return Deliver(buffer, path);
}

bool ExecutablePath(std::u16string& path) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return FailLast();
    if (n < buffer.size()) {
      buffer.resize(n);
      return Deliver(buffer, path);
    }
    // The name was cut to the buffer.
    if (buffer.size() >= 32768) return Fail(ERROR_INSUFFICIENT_BUFFER);
    buffer.resize(buffer.size() * 2);
  }
}

bool ColourFolder(std::u16string& path) {
  wchar_t override[MAX_PATH * 4];
  const DWORD n = GetEnvironmentVariableW(L"TESSALINE_COLOR_DIR", override, std::size(override));
  if (n > 0 && n < std::size(override)) return Deliver(std::wstring_view(override, n), path);
  wchar_t buffer[MAX_PATH] = L"";
  DWORD size = sizeof buffer;
  if (!GetColorDirectoryW(nullptr, buffer, &size)) return FailLast();
  return Deliver(buffer, path);
}

bool TempFolder(std::u16string& path) {
  wchar_t buffer[MAX_PATH + 1] = L"";
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  if (n == 0) return FailLast();
  if (n > MAX_PATH) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::wstring_view found(buffer, n);
  // Without its trailing separator, but a drive root stays "C:\".
  while (found.size() > 3 && (found.back() == L'\\' || found.back() == L'/')) {
    found.remove_suffix(1);
  }
  return Deliver(found, path);
}

}  // namespace tsp
