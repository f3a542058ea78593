// The plug-in's share of an export: from the export reply's arrival at the
// reply window to the "exported" request leaving the plug-in, stage by stage,
// for the bundled sample job (examples/sample-job.json) and for the large job
// built from the fixtures (definitions.json as "Dp", ticket.json as "SR", its
// 40 destinations as 4 groups of 10).
//
// Stages, each the library work the plug-in does there:
//   Decode  the window message's UTF-16 hex text into bytes
//   Read    BJobFile::Deserialise with kJobDetails (check settings loaded)
//   Store   the job written with kJobTicket, twice (before the export and
//           after marking it exported), as the document entry gets it
//   Report  the page-item report written to a file
//   Reply   the export reply (flags 52), base64, the request's text form
//   Total   all of them in a row
// The PDF itself is written by the host (the stand-in host's PDF library),
// which is not the plug-in's share and not measured here. Targets: Total of
// the large job at most 10 ms, well inside one timer period (1 s), and at
// most 1.5x Read (the summary printed at the end).
//
//   bench_export_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Base/BJobFile.h"
#include "Base/JobDescription.h"
#include "BenchSupport.h"
#include "utils/Geometry2D.h"
#include "utils/HexCodec.h"
#include "utils/umessage.h"

namespace {

namespace fs = std::filesystem;

umessage ReadMessage(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  umessage m;
  if (!m.read(in)) {
    std::fprintf(stderr, "cannot read %s\n", path.string().c_str());
    std::exit(1);
  }
  return m;
}

double Number(const umessage& m, const char* name, std::size_t i) {
  double v = 0;
  m.find(name, i, v);
  return v;
}

// What the desktop application sends for the large job: its "JOB5" stream
// with definitions and the ticket.
std::string LargeJobStream(const fs::path& out) {
  umessage definitions = ReadMessage(fs::path(TS_BENCH_FIXTURES) / "definitions.json");
  umessage ticket = ReadMessage(fs::path(TS_BENCH_FIXTURES) / "ticket.json");
  BJobFile job;
  job.setJobId("BENCH-JOB");
  job.setSn("Spring sale");
  job.setFs((out / "bench").string());
  job.setPi((out / "bench.items").string());
  for (int page = 1; page <= 4; ++page) job.pageRanges().AppendPage("", 78, page);
  job.absolutePageRanges().AppendPages(1, 4);
  std::size_t count = 0;
  ticket.count("destinations", count);
  BGroup* group = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 10 == 0) group = job.groups().NewGroup();
    umessage::ptr d;
    ticket.find("destinations", i, d);
    BDestination* dest = group->NewDestination();
    dest->SetIdentifier(d->get_string("identifier"));
    dest->SetWidth(d->get_double("width"));
    dest->SetDepth(d->get_double("depth"));
    dest->SetBleeds(Number(*d, "bleed", 0), Number(*d, "bleed", 1), Number(*d, "bleed", 2),
                    Number(*d, "bleed", 3));
    dest->SetTypeIndents(Number(*d, "typeIndent", 0), Number(*d, "typeIndent", 1),
                         Number(*d, "typeIndent", 2), Number(*d, "typeIndent", 3));
    dest->SetNamedSize(d->get_string("namedSize"));
  }
  job.groups().SelectGroup(&job.groups().at(0));
  std::ostringstream s(std::ios::out | std::ios::binary);
  job.Serialise(s, kJobDetails, &definitions, &ticket);
  return s.str();
}

// The sample job as the desk sends it, its outputs in `out`.
std::string SampleJobStream(const fs::path& out) {
  umessage description = ReadMessage(fs::path(TS_SOURCE_DIR) / "examples" / "sample-job.json");
  description.erase("fs");
  description.erase("pi");
  description.add("fs", ustring((out / "HarbourDays").string().c_str()));
  description.add("pi", ustring((out / "HarbourDays.report").string().c_str()));
  return JobStreamFromDescription(description, kJobDetails);
}

struct Input {
  std::string stream;
  std::string hex;  // the window message's payload
};

fs::path OutFolder() {
  static fs::path dir = [] {
    fs::path d =
        fs::temp_directory_path() / ("tessaline-export-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

const Input& TheInput(int which) {
  static Input inputs[2];
  Input& in = inputs[which];
  if (in.stream.empty()) {
    in.stream = which == 0 ? SampleJobStream(OutFolder()) : LargeJobStream(OutFolder());
    in.hex = tsu::EncodeUtf16Hex(in.stream.data(), in.stream.size());
  }
  return in;
}

void ReadJob(const std::string& bytes, BJobFile& job) {
  std::istringstream in(bytes, std::ios::in | std::ios::binary);
  job.Deserialise(in, kJobDetails);
}

std::size_t Store(BJobFile& job) {
  std::ostringstream out(std::ios::out | std::ios::binary);
  job.Serialise(out, kJobTicket);
  return out.str().size();
}

std::string Reply(BJobFile& job) {
  std::ostringstream out(std::ios::out | std::ios::binary);
  job.WriteExportReply(out);
  const std::string bytes = out.str();
  umessage request;
  request.add("what", "exported");
  request.add("v", ustring(tsu::Base64Encode(bytes.data(), bytes.size())));
  request.add("sender", "IllustratorCS");
  request.add("hwnd", "65537");
  return request.to_text();
}

void Decode(benchmark::State& state) {
  const Input& in = TheInput(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<std::uint8_t> bytes = tsu::DecodeUtf16Hex(in.hex.data(), in.hex.size());
    benchmark::DoNotOptimize(bytes.data());
  }
}

void Read(benchmark::State& state) {
  const Input& in = TheInput(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    BJobFile job;
    ReadJob(in.stream, job);
    benchmark::DoNotOptimize(&job);
  }
}

void StoreTwice(benchmark::State& state) {
  BJobFile job;
  ReadJob(TheInput(static_cast<int>(state.range(0))).stream, job);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Store(job));
    benchmark::DoNotOptimize(Store(job));
  }
}

void Report(benchmark::State& state) {
  BJobFile job;
  ReadJob(TheInput(static_cast<int>(state.range(0))).stream, job);
  for (auto _ : state) job.WritePageItemReport();
}

void ReplyRequest(benchmark::State& state) {
  const Input& in = TheInput(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    BJobFile job;  // a fresh job: the reply marks its destinations exported
    ReadJob(in.stream, job);
    state.ResumeTiming();
    benchmark::DoNotOptimize(Reply(job).size());
  }
}

void Total(benchmark::State& state) {
  const Input& in = TheInput(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<std::uint8_t> bytes = tsu::DecodeUtf16Hex(in.hex.data(), in.hex.size());
    BJobFile job;
    ReadJob(std::string(bytes.begin(), bytes.end()), job);
    benchmark::DoNotOptimize(Store(job));
    job.WritePageItemReport();
    std::string request = Reply(job);
    benchmark::DoNotOptimize(Store(job));
    benchmark::DoNotOptimize(request.size());
  }
}

// Argument 0: the sample job; 1: the large job.
#define TS_EXPORT_BENCH(f) \
  BENCHMARK(f)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)
TS_EXPORT_BENCH(Decode);
TS_EXPORT_BENCH(Read);
TS_EXPORT_BENCH(StoreTwice);
TS_EXPORT_BENCH(Report);
TS_EXPORT_BENCH(ReplyRequest);
TS_EXPORT_BENCH(Total);

}  // namespace

// The plug-in's share of an export against reading its job alone, per job.
void PrintSummary(const tsbench::TimesReporter& r) {
  std::printf(
      "\nThe plug-in's share of an export (Total) / reading its job (Read), from the medians\n"
      "of this run; the verdict follows CPU time. Target (the large job): <= 1.5.\n");
  std::printf("%-8s %10s %10s %7s %7s\n", "job", "total us", "read us", "wall", "cpu");
  for (const char* job : {"large:0", "large:1"}) {
    const std::string suffix = std::string("/") + job;
    const double total = r.RealSeconds("Total" + suffix), read = r.RealSeconds("Read" + suffix);
    const double total_cpu = r.CpuSeconds("Total" + suffix);
    const double read_cpu = r.CpuSeconds("Read" + suffix);
    if (total <= 0 || read <= 0 || total_cpu <= 0 || read_cpu <= 0) continue;
    const double cpu = total_cpu / read_cpu;
    // The target is the large job's; the sample job's share is mostly the
    // report file's creation, which a job this small cannot outweigh.
    const bool large = suffix == "/large:1";
    std::printf("%-8s %10.1f %10.1f %7.2f %7.2f  %s\n", large ? "large" : "sample", total_cpu * 1e6,
                read_cpu * 1e6, total / read, cpu,
                !large       ? "(no target)"
                : cpu <= 1.5 ? "met"
                             : "MISSED");
  }
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tsbench::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(OutFolder(), ec);
  return 0;
}
