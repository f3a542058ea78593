// Desktop-link benchmark, in one run:
//  - one request as the plug-in sends it (SendRequest: a ping and the
//    request, two connections on the per-user pipe, message text included)
//    against a bare pair of connect-write-close on the same kind of socket
//    with the same two texts; target: at most 2x the bare pair;
//  - decoding a window payload (the UTF-16 hex codec DecodeHexPayload runs)
//    against a plain memory copy of the same input bytes; target: 1 GB/s of
//    input or more.
// The summary at the end gives both against their targets:
//
//   bench_link_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "CSBoilerPlate/PipeTransport.h"
#include "Operations.h"
#include "platform/Ipc.h"
#include "platform/posix/IpcPosix.h"
#include "utils/DeskPipe.h"
#include "utils/HexCodec.h"

namespace {

// Reads texts of a pipe until stopped.
class Drain {
 public:
  explicit Drain(const std::string& name) {
    std::string error;
    if (!server_.Create(name, error)) std::abort();
    thread_ = std::thread([this] {
      std::string text;
      while (!stop_) server_.Accept(text, std::chrono::milliseconds(50));
    });
  }
  ~Drain() {
    stop_ = true;
    thread_.join();
  }

 private:
  tsp::PipeServer server_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void BM_SendRequest(benchmark::State& state) {
  Drain drain(tsu::DeskPipeName());
  std::vector<std::uint8_t> none;
  for (auto _ : state) SendRequest(RequestKind::JobList, none);
}
BENCHMARK(BM_SendRequest)->UseRealTime();

void BM_BareConnectWritePair(benchmark::State& state) {
  const std::string name = "\\\\.\\pipe\\bench_bare";
  Drain drain(name);
  std::string folder, error;
  if (!tsp::PrivateIpcFolder(folder, error)) std::abort();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = folder + "/pipe." + tsp::IpcFileName("bench_bare");
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  const std::string texts[2] = {R"({"what":"ping"})",
                                R"({"hwnd":"65536","sender":"IllustratorCS","what":"joblist"})"};
  for (auto _ : state) {
    for (const std::string& text : texts) {
      int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
      benchmark::DoNotOptimize(::write(s, text.data(), text.size()));
      ::close(s);
    }
  }
}
BENCHMARK(BM_BareConnectWritePair)->UseRealTime();

std::string HexInput() {
  std::string bytes(1 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + 7);
  return tsu::EncodeUtf16Hex(bytes.data(), bytes.size());  // 4 MiB of input
}

void BM_DecodeHexPayload(benchmark::State& state) {
  const std::string input = HexInput();
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    tsu::DecodeUtf16Hex(input.data(), input.size(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_DecodeHexPayload);

void BM_MemcpySameInput(benchmark::State& state) {
  const std::string input = HexInput();
  std::vector<char> out(input.size());
  for (auto _ : state) {
    std::memcpy(out.data(), input.data(), input.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_MemcpySameInput);

void PrintSummary(const tsbench::TimesReporter& r) {
  std::printf("\nRequest (ping + request) / bare connect-write-close pair, medians of this run:\n");
  const double wall = r.RealSeconds("BM_SendRequest"),
               bareWall = r.RealSeconds("BM_BareConnectWritePair");
  const double cpu = r.CpuSeconds("BM_SendRequest"),
               bareCpu = r.CpuSeconds("BM_BareConnectWritePair");
  if (wall > 0 && bareWall > 0 && cpu > 0 && bareCpu > 0) {
    // Wall time decides: a request's cost includes waiting for the peer.
    std::printf("  %.1f us / %.1f us wall: %.2f, CPU %.2f (target <= 2.00) %s\n", wall * 1e6,
                bareWall * 1e6, wall / bareWall, cpu / bareCpu,
                wall / bareWall <= 2.0 ? "met" : "MISSED");
  }
  const double decode = r.CpuSeconds("BM_DecodeHexPayload"),
               copy = r.CpuSeconds("BM_MemcpySameInput");
  if (decode > 0 && copy > 0) {
    const double bytes = static_cast<double>(HexInput().size());
    std::printf("Payload decode: %.2f GB/s of input (target >= 1.00) %s; a memory copy %.2f GB/s\n",
                bytes / decode / 1e9, bytes / decode / 1e9 >= 1.0 ? "met" : "MISSED",
                bytes / copy / 1e9);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // A runtime folder and user of the benchmark's own.
  std::filesystem::path runtime =
      std::filesystem::temp_directory_path() / ("link_bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(runtime);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (runtime / "config").c_str(), 1);
  ::setenv("USERNAME", "bench", 1);
  CreateReplyWindow();
  tsbench::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
  DestroyReplyWindow();
  std::filesystem::remove_all(runtime);
  return 0;
}
