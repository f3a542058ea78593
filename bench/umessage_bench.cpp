// umessage forms against peer libraries, on the fixtures in bench/fixtures.
//
// For each fixture, in one run: our text write, text read, flatten and
// unflatten; RapidJSON's Writer (into a StringBuffer) and Document parse;
// nlohmann::json's dump and parse; msgpack-cxx's pack and unpack (into an
// object handle) of the same document. Every benchmark reports MB/s of the
// bytes it reads or writes and documents per second; the summary at the end
// compares documents per second (the medians when run with repetitions):
//
//   bench_umessage_bench --benchmark_repetitions=5
//
// Targets, on every fixture: text write >= 1.5x RapidJSON Writer; text read
// >= 0.7x RapidJSON Document parse and >= 2x nlohmann parse; flatten >= 0.8x
// msgpack pack; unflatten >= 0.8x msgpack unpack. The summary also gives the
// heap bytes a read message holds next to what RapidJSON's Document holds for
// the same text (target <= 1.5x). Each ratio is given from wall-clock and
// from CPU time; the verdict follows the CPU-time ratio, which a busy machine
// disturbs less. Our read is timed through a stream over the text, as
// umessage::read takes it, and from the bytes in memory (tsu::read_message).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <msgpack.hpp>
#include <new>
#include <nlohmann/json.hpp>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "utils/umessage.h"
#include "utils/umessage_reader.h"

// ---- heap accounting: the bytes held by blocks from operator new -------------

namespace {
// Counting costs time, so it is on only while the heap figures are taken.
bool g_counting = false;
std::atomic<long long> g_live{0};
}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (g_counting) g_live += static_cast<long long>(malloc_usable_size(p));
  return p;
}
void* operator new(std::size_t n, std::align_val_t a) {
  std::size_t align = static_cast<std::size_t>(a);
  void* p = std::aligned_alloc(align, (n + align - 1) / align * align);
  if (!p) throw std::bad_alloc();
  if (g_counting) g_live += static_cast<long long>(malloc_usable_size(p));
  return p;
}
namespace {
// Every form of delete frees with free(), which takes blocks from malloc and
// from aligned_alloc alike.
void Release(void* p) noexcept {
  if (p && g_counting) g_live -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace
void operator delete(void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }

namespace {

using tsbench::MemoryBuf;

struct Fixture {
  std::string name;
  std::string text;  // the fixture as given
  umessage message;  // read from it
  std::string flat;  // its flat form
  rapidjson::Document document;
  nlohmann::json json;
  std::string packed;  // the document in msgpack
  msgpack::object_handle object;
};

std::vector<Fixture*>& Fixtures() {
  static std::vector<Fixture*> all;
  return all;
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void LoadFixtures() {
  for (const char* name : {"definitions", "ticket", "request"}) {
    auto* f = new Fixture;
    f->name = name;
    f->text = ReadFile(std::filesystem::path(TS_BENCH_FIXTURES) / (std::string(name) + ".json"));
    std::istringstream in(f->text);
    if (!f->message.read(in)) {
      std::fprintf(stderr, "cannot read fixture %s\n", name);
      std::exit(1);
    }
    f->message.flatten(f->flat);
    f->document.Parse(f->text.data(), f->text.size());
    f->json = nlohmann::json::parse(f->text);
    std::vector<std::uint8_t> packed = nlohmann::json::to_msgpack(f->json);
    f->packed.assign(packed.begin(), packed.end());
    f->object = msgpack::unpack(f->packed.data(), f->packed.size());
    Fixtures().push_back(f);
  }
}

void Finish(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(state.iterations());
}

// ---- ours ---------------------------------------------------------------------

void OurWrite(benchmark::State& state, Fixture* f) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    f->message.write(out);
    benchmark::DoNotOptimize(out.data());
  }
  Finish(state, out.size());
}

void OurRead(benchmark::State& state, Fixture* f) {
  for (auto _ : state) {
    MemoryBuf buf(f->text);
    std::istream in(&buf);
    umessage m;
    bool ok = m.read(in);
    benchmark::DoNotOptimize(ok);
  }
  Finish(state, f->text.size());
}

// The same read from the bytes in memory, with no stream between.
void OurReadMemory(benchmark::State& state, Fixture* f) {
  for (auto _ : state) {
    umessage m;
    bool ok = tsu::read_message(m, f->text);
    benchmark::DoNotOptimize(ok);
  }
  Finish(state, f->text.size());
}

void OurFlatten(benchmark::State& state, Fixture* f) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    f->message.flatten(out);
    benchmark::DoNotOptimize(out.data());
  }
  Finish(state, out.size());
}

void OurUnflatten(benchmark::State& state, Fixture* f) {
  for (auto _ : state) {
    umessage m;
    bool ok = m.unflatten(f->flat.data(), f->flat.size());
    benchmark::DoNotOptimize(ok);
  }
  Finish(state, f->flat.size());
}

// ---- peers ----------------------------------------------------------------------

void RapidJsonWrite(benchmark::State& state, Fixture* f) {
  rapidjson::StringBuffer buffer;
  for (auto _ : state) {
    buffer.Clear();
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    f->document.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  Finish(state, buffer.GetSize());
}

void RapidJsonParse(benchmark::State& state, Fixture* f) {
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(f->text.data(), f->text.size());
    benchmark::DoNotOptimize(d.HasParseError());
  }
  Finish(state, f->text.size());
}

void NlohmannDump(benchmark::State& state, Fixture* f) {
  std::size_t size = 0;
  for (auto _ : state) {
    std::string s = f->json.dump();
    size = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  Finish(state, size);
}

void NlohmannParse(benchmark::State& state, Fixture* f) {
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(f->text);
    benchmark::DoNotOptimize(j.size());
  }
  Finish(state, f->text.size());
}

void MsgpackPack(benchmark::State& state, Fixture* f) {
  msgpack::sbuffer buffer;
  for (auto _ : state) {
    buffer.clear();
    msgpack::pack(buffer, f->object.get());
    benchmark::DoNotOptimize(buffer.data());
  }
  Finish(state, buffer.size());
}

void MsgpackUnpack(benchmark::State& state, Fixture* f) {
  for (auto _ : state) {
    msgpack::object_handle oh = msgpack::unpack(f->packed.data(), f->packed.size());
    benchmark::DoNotOptimize(oh.get().type);
  }
  Finish(state, f->packed.size());
}

struct Kind {
  const char* name;
  void (*run)(benchmark::State&, Fixture*);
};
const Kind kKinds[] = {
    {"umessage_write", OurWrite},
    {"rapidjson_write", RapidJsonWrite},
    {"nlohmann_dump", NlohmannDump},
    {"umessage_read", OurRead},
    {"umessage_read_memory", OurReadMemory},
    {"rapidjson_parse", RapidJsonParse},
    {"nlohmann_parse", NlohmannParse},
    {"umessage_flatten", OurFlatten},
    {"msgpack_pack", MsgpackPack},
    {"umessage_unflatten", OurUnflatten},
    {"msgpack_unpack", MsgpackUnpack},
};

// Read on a new thread, whose block cache starts empty, so that every block
// the message holds (or the cache slab it lies in) is counted.
long long HeldByRead(const std::string& text) {
  long long held = 0;
  std::thread reader([&] {
    std::istringstream in(text);
    g_counting = true;
    long long before = g_live.load();
    auto* m = new umessage;
    m->read(in);
    held = g_live.load() - before;
    g_counting = false;
    delete m;
  });
  reader.join();
  return held;
}

void PrintSummary(const tsbench::TimesReporter& r) {
  struct Target {
    const char* ours;
    const char* peer;
    double minimum;
  };
  const Target targets[] = {
      {"umessage_write", "rapidjson_write", 1.5},
      {"umessage_read", "rapidjson_parse", 0.7},
      {"umessage_read", "nlohmann_parse", 2.0},
      {"umessage_read_memory", "rapidjson_parse", 0.7},
      {"umessage_read_memory", "nlohmann_parse", 2.0},
      {"umessage_flatten", "msgpack_pack", 0.8},
      {"umessage_unflatten", "msgpack_unpack", 0.8},
  };
  std::printf(
      "\nDocuments per second, ours / peer, from the medians of this run: from wall-clock\n"
      "time and from CPU time; the verdict follows the CPU-time ratio, which a busy\n"
      "machine disturbs less. Targets: write >= 1.5x RapidJSON Writer, read >= 0.7x\n"
      "RapidJSON Document and >= 2x nlohmann, flatten / unflatten >= 0.8x msgpack.\n");
  std::printf("%-12s %-21s %-16s %7s %7s %7s\n", "fixture", "ours", "peer", "wall", "cpu",
              "target");
  for (Fixture* f : Fixtures()) {
    for (const Target& t : targets) {
      double ours = r.RealSeconds(std::string(t.ours) + "/" + f->name);
      double peer = r.RealSeconds(std::string(t.peer) + "/" + f->name);
      double ours_cpu = r.CpuSeconds(std::string(t.ours) + "/" + f->name);
      double peer_cpu = r.CpuSeconds(std::string(t.peer) + "/" + f->name);
      if (ours <= 0 || peer <= 0 || ours_cpu <= 0 || peer_cpu <= 0) continue;
      double ratio = peer / ours;
      double cpu_ratio = peer_cpu / ours_cpu;
      std::printf("%-12s %-21s %-16s %7.2f %7.2f %7.2f  %s\n", f->name.c_str(), t.ours, t.peer,
                  ratio, cpu_ratio, t.minimum, cpu_ratio >= t.minimum ? "met" : "MISSED");
    }
  }
  std::printf("\nHeap held after reading the text (bytes):\n");
  std::printf("%-14s %12s %18s %18s %8s\n", "fixture", "umessage", "rapidjson (used)",
              "rapidjson (held)", "ratio");
  for (Fixture* f : Fixtures()) {
    long long ours = HeldByRead(f->text);
    auto& alloc = f->document.GetAllocator();
    double held = static_cast<double>(alloc.Capacity());
    std::printf("%-14s %12lld %18zu %18zu %8.2f  (target <= 1.5, against what it holds)\n",
                f->name.c_str(), ours, alloc.Size(), alloc.Capacity(),
                static_cast<double>(ours) / held);
  }
}

}  // namespace

int main(int argc, char** argv) {
  LoadFixtures();
  for (Fixture* f : Fixtures()) {
    for (const Kind& k : kKinds) {
      benchmark::RegisterBenchmark((std::string(k.name) + "/" + f->name).c_str(), k.run, f);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tsbench::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
