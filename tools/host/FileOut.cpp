#include "FileOut.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

bool WriteFileWhole(const std::string& path, std::string_view bytes, std::string& error) {
  const std::string temp = path + ".writing";
  int failure = 0;
  if (std::FILE* f = std::fopen(temp.c_str(), "wb")) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fflush(f) != 0)
      failure = errno ? errno : EIO;
    if (std::fclose(f) != 0 && !failure) failure = errno ? errno : EIO;
    if (!failure && std::rename(temp.c_str(), path.c_str()) != 0) failure = errno;
    if (failure) std::remove(temp.c_str());
  } else {
    failure = errno;
  }
  if (!failure) return true;
  error = "cannot write " + path + ": " + std::strerror(failure);
  return false;
}

}  // namespace host
