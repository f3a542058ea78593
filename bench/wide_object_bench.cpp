// Reading one wide object: a message of many members, in four member orders.
//
// For 100,000 and 1,000,000 members: the text reader (umessage::read) and the
// flat reader (umessage::unflatten), with the members in ascending byte order
// ("sorted"), descending ("reversed"), a fixed random permutation ("shuffled")
// and counter order k0, k1, ..., k9, k10, ... ("numeric"). The flat form
// allows at most 131072 entries in one body, so its larger size is that
// limit. The flat bytes hold the string table in ascending order, as our
// writer makes it, with the entries in the member order; "shuffled-table"
// also writes the table in arrival order (legal, written by other writers).
//
// The model's small-block cache hands out blocks in the order they were
// freed; a wide message gives its value arrays back in address order when it
// is dropped, so the reads after an out-of-order one still find their blocks
// in order. The sorted input is read twice to show it: first ("sorted") and
// last ("sorted-again", on the cache the out-of-order reads left). Groups
// still influence each other through the cache; for figures of one group
// alone, run it in a process of its own:
//
//   bench_wide_object_bench --benchmark_repetitions=3
//   bench_wide_object_bench --benchmark_filter='^read/1000000/' --benchmark_repetitions=3
//
// Target: for every form and size, the slowest member order (sorted,
// reversed, shuffled, numeric) within 2x of the sorted order; the summary at
// the end prints the ratios against both sorted reads, and the flat form's
// shuffled-table case (a table layout our writer does not make) on its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <streambuf>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "utils/umessage.h"

namespace {

using tsbench::MemoryBuf;

enum class Order { kSorted, kReversed, kShuffled, kNumeric, kShuffledTable, kSortedAgain };
const char* OrderName(Order o) {
  switch (o) {
    case Order::kSorted:
      return "sorted";
    case Order::kReversed:
      return "reversed";
    case Order::kShuffled:
      return "shuffled";
    case Order::kNumeric:
      return "numeric";
    case Order::kShuffledTable:
      return "shuffled-table";
    case Order::kSortedAgain:
      return "sorted-again";
  }
  return "";
}

// The member names k0 .. k<n-1> in the given order.
std::vector<std::string> Names(std::size_t n, Order order) {
  std::vector<std::string> names(n);
  for (std::size_t i = 0; i < n; ++i) names[i].append("k").append(std::to_string(i));
  switch (order) {
    case Order::kSorted:
    case Order::kSortedAgain:
      std::sort(names.begin(), names.end());
      break;
    case Order::kReversed:
      std::sort(names.begin(), names.end());
      std::reverse(names.begin(), names.end());
      break;
    case Order::kShuffled:
    case Order::kShuffledTable: {
      std::mt19937_64 random(20240613);
      std::shuffle(names.begin(), names.end(), random);
      break;
    }
    case Order::kNumeric:
      break;
  }
  return names;
}

std::string Text(const std::vector<std::string>& names) {
  std::string t = "{";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) t += ',';
    t.append(1, '"').append(names[i]).append("\":").append(std::to_string(i % 1000));
  }
  return t + "}";
}

void Packed(std::string& out, std::uint64_t v) {
  if (v < 0x80) {
    out.push_back(static_cast<char>(v));
    return;
  }
  int follow = v < (1u << 14) ? 1 : v < (1u << 21) ? 2 : v < (1u << 28) ? 3 : 4;
  unsigned prefix = static_cast<unsigned>(0xFF00 >> follow) & 0xFF;
  out.push_back(static_cast<char>(prefix | (v >> (8 * follow))));
  for (int i = follow - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Flat form version 4 of the object: one int entry per name, in the order
// given; the table sorted unless `table_in_order`.
std::string Flat(const std::vector<std::string>& names, bool table_in_order) {
  std::vector<std::string> table = names;
  if (!table_in_order) std::sort(table.begin(), table.end());
  std::map<std::string, std::size_t> number;
  for (std::size_t i = 0; i < table.size(); ++i) number[table[i]] = i + 1;
  std::string out;
  Packed(out, 4);
  Packed(out, table.size());
  for (const std::string& s : table) {
    Packed(out, s.size());
    out += s;
  }
  Packed(out, names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    Packed(out, number[names[i]]);
    Packed(out, umessage::type_int);
    out.push_back(0);  // is_array
    Packed(out, 1);
    Packed(out, i % 1000);
  }
  return out;
}

// The read is timed; dropping the message afterwards is not (it is reported
// as the counter drop_ms).
template <typename Read>
void Measure(benchmark::State& state, std::size_t n, Read read) {
  double drop = 0;
  for (auto _ : state) {
    auto m = std::make_unique<umessage>();
    if (!read(*m) || m->size() != n) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(m.get());
    state.PauseTiming();
    auto start = std::chrono::steady_clock::now();
    m.reset();
    drop +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
  }
  state.counters["drop_ms"] = drop / static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void ReadText(benchmark::State& state, std::size_t n, Order order) {
  const std::string text = Text(Names(n, order));
  Measure(state, n, [&](umessage& m) {
    MemoryBuf buf(text);
    std::istream in(&buf);
    return m.read(in);
  });
}

void Unflatten(benchmark::State& state, std::size_t n, Order order) {
  const std::string flat = Flat(Names(n, order), order == Order::kShuffledTable);
  Measure(state, n, [&](umessage& m) { return m.unflatten(flat.data(), flat.size()); });
}

struct Form {
  const char* name;
  void (*run)(benchmark::State&, std::size_t, Order);
  std::vector<std::size_t> sizes;
  std::vector<Order> orders;
};

const std::vector<Form>& Forms() {
  static const std::vector<Form> forms = {
      {"read",
       ReadText,
       {100000, 1000000},
       {Order::kSorted, Order::kReversed, Order::kShuffled, Order::kNumeric, Order::kSortedAgain}},
      {"unflatten",
       Unflatten,
       {100000, 131072},
       {Order::kSorted, Order::kReversed, Order::kShuffled, Order::kNumeric, Order::kShuffledTable,
        Order::kSortedAgain}},
  };
  return forms;
}

std::string RunName(const Form& f, std::size_t n, Order o) {
  return std::string(f.name) + "/" + std::to_string(n) + "/" + OrderName(o);
}

void PrintSummary(const tsbench::TimesReporter& r) {
  auto ms = [&r](const std::string& name) { return r.CpuSeconds(name) * 1e3; };
  std::printf(
      "\nCPU time per read in ms (medians with repetitions); the slowest order against sorted,\n"
      "and against sorted-again (the same sorted input read last, on the block cache the\n"
      "out-of-order messages left):\n");
  for (const Form& f : Forms()) {
    for (std::size_t n : f.sizes) {
      const double sorted = ms(RunName(f, n, Order::kSorted));
      const double again = ms(RunName(f, n, Order::kSortedAgain));
      if (sorted <= 0) continue;
      double worst = sorted;
      const char* worst_name = "sorted";
      std::printf("%-10s %8zu ", f.name, n);
      for (Order o : f.orders) {
        const double t = ms(RunName(f, n, o));
        if (t <= 0) continue;
        std::printf(" %s %.2f", OrderName(o), t);
        const bool member_order = o != Order::kSortedAgain && o != Order::kShuffledTable;
        if (member_order && t > worst) worst = t, worst_name = OrderName(o);
      }
      std::printf("\n%19s %s / sorted = %.2f %s", "", worst_name, worst / sorted,
                  worst / sorted <= 2.0 ? "(met)" : "(MISSED)");
      if (again > 0) {
        std::printf(", / sorted-again = %.2f %s", worst / again,
                    worst / again <= 2.0 ? "(met)" : "(MISSED)");
      }
      std::printf("\n");
      const double table = ms(RunName(f, n, Order::kShuffledTable));
      if (table > 0) {
        std::printf("%19s shuffled-table / sorted = %.2f (the table in arrival order)\n", "",
                    table / sorted);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const Form& f : Forms()) {
    for (std::size_t n : f.sizes) {
      for (Order o : f.orders) {
        benchmark::RegisterBenchmark(RunName(f, n, o).c_str(), f.run, n, o)
            ->Unit(benchmark::kMillisecond);
      }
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
