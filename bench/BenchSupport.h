// Helpers shared by the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <ios>
#include <map>
#include <streambuf>
#include <string>
#include <vector>

namespace tsbench {

// A seekable stream buffer over bytes that stay where they are, so a read
// costs no copy of its input.
class MemoryBuf : public std::streambuf {
 public:
  explicit MemoryBuf(const std::string& s) {
    char* p = const_cast<char*>(s.data());
    setg(p, p, p + s.size());
  }

 protected:
  pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override {
    off_type size = egptr() - eback();
    off_type target = dir == std::ios::beg   ? off
                      : dir == std::ios::cur ? gptr() - eback() + off
                                             : size + off;
    if (target < 0 || target > size) return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
  }
  pos_type seekpos(pos_type pos, std::ios::openmode mode) override {
    return seekoff(off_type(pos), std::ios::beg, mode);
  }
};

// Keeps the real and CPU time of every run, in seconds, under the name it was
// registered with: the median aggregate when run with repetitions, else the
// one run. The summaries the benchmarks print at the end read from it (the CPU
// time varies less than the wall clock on a machine shared with other work).
class TimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
      if (!median && !single) continue;
      const double unit = benchmark::GetTimeUnitMultiplier(r.time_unit);
      // Runs with arguments are told apart by them ("Total/large:1").
      std::string name = r.run_name.function_name;
      if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
      times_[name] = {r.GetAdjustedRealTime() / unit, r.GetAdjustedCPUTime() / unit};
    }
  }
  // 0 for a run that did not take place.
  double RealSeconds(const std::string& name) const { return Find(name).real; }
  double CpuSeconds(const std::string& name) const { return Find(name).cpu; }

 private:
  struct Times {
    double real = 0;
    double cpu = 0;
  };
  Times Find(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? Times{} : it->second;
  }
  std::map<std::string, Times> times_;
};

}  // namespace tsbench
