#include "DeskJobs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Base/BJobFile.h"
#include "Base/JobDescription.h"
#include "utils/HexCodec.h"
#include "utils/umessage.h"

namespace desk {

namespace {

bool IsStream(const std::string& bytes) {
  return bytes.size() >= 2 && bytes[0] == 'K' && bytes[1] == 'S';
}

std::string FileName(const std::string& path, const char* fallback) {
  std::size_t cut = path.find_last_of("/\\");
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  return name.empty() ? fallback : name;
}

umessage Description(const JobSource& job) {
  umessage description;
  if (IsStream(job.bytes)) {
    BJobFile file;
    std::istringstream in(job.bytes, std::ios::in | std::ios::binary);
    try {
      file.Deserialise(in, kJobDetails);
    } catch (const std::exception& e) {
      throw DeskError(job.path + " is not a job stream: " + e.what());
    }
    return DescribeJob(file);
  }
  if (!job.bytes.empty() && job.bytes[0] >= 0x01 && job.bytes[0] <= 0x04) {
    if (!description.unflatten(job.bytes.data(), job.bytes.size()))
      throw DeskError(job.path + " is not a job description");
    return description;
  }
  std::istringstream in(job.bytes);
  if (!description.read(in)) throw DeskError(job.path + " is not a job description");
  return description;
}

}  // namespace

JobSource LoadJob(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DeskError("cannot read " + path);
  JobSource job{
      path, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
  return job;
}

std::string JobStream(const JobSource& job, const std::string& outputFolder) {
  if (outputFolder.empty() && IsStream(job.bytes)) return job.bytes;
  umessage description = Description(job);
  if (!outputFolder.empty()) {
    std::string fs =
        outputFolder + "/" + FileName(std::string(description.get_string("fs")), "job.pdf");
    std::string pi =
        outputFolder + "/" + FileName(std::string(description.get_string("pi")), "job.report");
    description.erase("fs");
    description.erase("pi");
    description.add("fs", fs.c_str());
    description.add("pi", pi.c_str());
  }
  try {
    return JobStreamFromDescription(description, kJobDetails);
  } catch (const std::exception& e) {
    throw DeskError(job.path + ": " + e.what());
  }
}

tsp::WindowHandle WindowFromText(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || v < INT32_MIN || v > UINT32_MAX) return 0;
  return static_cast<std::uint32_t>(v);
}

bool SendJob(tsp::WindowHandle window, std::uintptr_t code, const std::string& stream,
             std::intptr_t& answer, std::chrono::milliseconds limit) {
  std::string hex = tsu::EncodeUtf16Hex(stream.data(), stream.size());
  if (hex.size() > tsp::kMaxCopyData) return false;
  return tsp::SendCopyData(window, code, hex.data(), static_cast<std::uint32_t>(hex.size()), answer,
                           limit);
}

std::string Absolute(const std::string& path) {
  if (path.empty() || path == "-") return path;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

}  // namespace desk
