// The job file on a large job built from the fixtures: definitions.json as
// the "Dp" message, ticket.json as the "SR" ticket, and the ticket's 40
// destinations as 4 groups of 10.
//
// In one run: Serialise with flags 4 (a details request) and 52 (an export
// reply); Deserialise with kJobDetails of the stream the desktop application
// would send (check settings loaded from the ticket's profiles); and, as the
// floor, umessage::unflatten of the same "Dp" and "SR" bytes alone. The
// summary gives microseconds per job and the ratio of reading the whole job
// to unflattening its two messages (target <= 1.5: the job model adds at
// most half again the message reading it cannot avoid). For the breakdown it also
// reads the stream as a ticket (flags 2: no check settings) and loads the
// settings from the ticket message alone:
//
//   bench_job_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>

#include "Base/BJobFile.h"
#include "BenchSupport.h"
#include "datastruct/CheckDefinitions.h"
#include "utils/umessage.h"

namespace {

using tsbench::MemoryBuf;

umessage ReadFixture(const char* name) {
  std::ifstream in(std::filesystem::path(TS_BENCH_FIXTURES) / (std::string(name) + ".json"),
                   std::ios::binary);
  umessage m;
  if (!m.read(in)) {
    std::fprintf(stderr, "cannot read fixture %s\n", name);
    std::exit(1);
  }
  return m;
}

struct Fixture {
  umessage definitions;
  umessage ticket;
  std::string definitionsFlat;
  std::string ticketFlat;
  BJobFile job;
  std::string stream;  // what the desktop application sends
};

double Number(const umessage& m, const char* name, std::size_t i) {
  double v = 0;
  m.find(name, i, v);
  return v;
}

// The ticket's destinations as groups of 10, the first group selected.
void BuildJob(Fixture& f) {
  BJobFile& job = f.job;
  job.setJobId("BENCH-JOB");
  job.setDocumentName("C:/Ads/bench.ai");
  job.setSn("Spring sale");
  job.setFs("/exports/bench");
  job.setPi("/exports/bench.items");
  job.setTrimWidth(269.291);
  job.setTrimDepth(511.654);
  for (int page = 1; page <= 4; ++page) job.pageRanges().AppendPage("", 78, page);
  job.absolutePageRanges().AppendPages(1, 4);
  std::size_t count = 0;
  f.ticket.count("destinations", count);
  BGroup* group = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 10 == 0) group = job.groups().NewGroup();
    umessage::ptr d;
    f.ticket.find("destinations", i, d);
    BDestination* dest = group->NewDestination();
    dest->SetIdentifier(d->get_string("identifier"));
    dest->SetColumns(d->get_int("columns"));
    dest->SetWidth(d->get_double("width"));
    dest->SetDepth(d->get_double("depth"));
    dest->SetBleeds(Number(*d, "bleed", 0), Number(*d, "bleed", 1), Number(*d, "bleed", 2),
                    Number(*d, "bleed", 3));
    dest->SetTypeIndents(Number(*d, "typeIndent", 0), Number(*d, "typeIndent", 1),
                         Number(*d, "typeIndent", 2), Number(*d, "typeIndent", 3));
    dest->SetColourName(d->get_string("colourName"));
    dest->SetNamedSize(d->get_string("namedSize"));
    dest->SetMediaLinkKey(d->get_string("mlkey"));
    dest->SetCC(d->get_string("country"));
    dest->SetRC(d->get_string("publisher"));
    dest->SetNC(d->get_string("publication"));
    dest->SetSC(d->get_string("section"));
    dest->SetReadOnly(d->get_bool("ro"));
    umessage fields = d->get_message("userFields");
    for (const umessage::entry& e : fields.entries()) {
      umessage field = fields.get_message(std::string_view(e.first));
      dest->UserFields().push_back(
          {-1, e.first, "", e.first, field.get_string("value"), "", field.get_bool("ro")});
    }
  }
  job.groups().SelectGroup(&job.groups().at(0));
  job.ComputeBoxes();
}

Fixture& TheFixture() {
  static Fixture* f = [] {
    auto* fixture = new Fixture;
    fixture->definitions = ReadFixture("definitions");
    fixture->ticket = ReadFixture("ticket");
    fixture->definitions.flatten(fixture->definitionsFlat);
    fixture->ticket.flatten(fixture->ticketFlat);
    BuildJob(*fixture);
    std::ostringstream out(std::ios::out | std::ios::binary);
    fixture->job.Serialise(out, kJobDetails, &fixture->definitions, &fixture->ticket);
    fixture->stream = out.str();
    return fixture;
  }();
  return *f;
}

void Finish(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(state.iterations());
}

void SerialiseDetails(benchmark::State& state) {
  Fixture& f = TheFixture();
  std::size_t size = 0;
  for (auto _ : state) {
    std::ostringstream out(std::ios::out | std::ios::binary);
    f.job.Serialise(out, kJobDetails);
    size = static_cast<std::size_t>(out.tellp());
    benchmark::DoNotOptimize(size);
  }
  Finish(state, size);
}

void SerialiseExportReply(benchmark::State& state) {
  Fixture& f = TheFixture();
  BGroup& selected = f.job.groups().at(0);
  std::size_t size = 0;
  for (auto _ : state) {
    // Each reply exports the group afresh (the write marks it exported).
    for (BDestination* d : selected) d->SetExported(false);
    std::ostringstream out(std::ios::out | std::ios::binary);
    f.job.Serialise(out, BJobFile::kExportReplyFlags);
    size = static_cast<std::size_t>(out.tellp());
    benchmark::DoNotOptimize(size);
  }
  Finish(state, size);
}

void DeserialiseDetails(benchmark::State& state) {
  Fixture& f = TheFixture();
  std::size_t settings = 0;
  for (auto _ : state) {
    MemoryBuf buf(f.stream);
    std::istream in(&buf);
    BJobFile job;
    job.Deserialise(in, kJobDetails);
    settings = job.checkSettings().count();
    benchmark::DoNotOptimize(settings);
  }
  if (settings == 0) state.SkipWithError("no check settings were loaded");
  state.counters["settings"] = static_cast<double>(settings);
  Finish(state, f.stream.size());
}

// The same stream read as a document ticket: no "SR", so no settings.
void DeserialiseTicket(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    MemoryBuf buf(f.stream);
    std::istream in(&buf);
    BJobFile job;
    job.Deserialise(in, kJobTicket);
    benchmark::DoNotOptimize(job.groups().Count());
  }
  Finish(state, f.stream.size());
}

// The part of the read that turns the ticket's check profiles into settings.
void LoadTicketSettings(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    BCheckSettingList settings;
    settings.LoadSettings(f.ticket);
    benchmark::DoNotOptimize(settings.count());
  }
  Finish(state, f.ticketFlat.size());
}

void Unflatten(benchmark::State& state, const std::string* flat) {
  for (auto _ : state) {
    umessage m;
    bool ok = m.unflatten(flat->data(), flat->size());
    benchmark::DoNotOptimize(ok);
  }
  Finish(state, flat->size());
}

void PrintSummary(const tsbench::TimesReporter& r) {
  auto micros = [&r](const char* name) { return r.CpuSeconds(name) * 1e6; };
  const Fixture& f = TheFixture();
  std::printf("\nJob: %zu groups, %zu bytes (Dp %zu, SR %zu)\n", f.job.groups().Count(),
              f.stream.size(), f.definitionsFlat.size(), f.ticketFlat.size());
  std::printf("Microseconds (CPU) per job, medians of this run:\n");
  for (const char* name :
       {"job_serialise_4", "job_serialise_52", "job_deserialise_4", "job_deserialise_2",
        "load_settings_SR", "unflatten_Dp", "unflatten_SR"}) {
    std::printf("  %-20s %10.1f\n", name, micros(name));
  }
  double floor = micros("unflatten_Dp") + micros("unflatten_SR");
  double read = micros("job_deserialise_4");
  if (floor > 0 && read > 0) {
    double ratio = read / floor;
    std::printf("Reading the job / unflattening its two messages: %.2f (target <= 1.50) %s\n",
                ratio, ratio <= 1.5 ? "met" : "MISSED");
  }
}

}  // namespace

int main(int argc, char** argv) {
  Fixture& f = TheFixture();
  benchmark::RegisterBenchmark("job_serialise_4", SerialiseDetails);
  benchmark::RegisterBenchmark("job_serialise_52", SerialiseExportReply);
  benchmark::RegisterBenchmark("job_deserialise_4", DeserialiseDetails);
  benchmark::RegisterBenchmark("job_deserialise_2", DeserialiseTicket);
  benchmark::RegisterBenchmark("load_settings_SR", LoadTicketSettings);
  benchmark::RegisterBenchmark("unflatten_Dp", Unflatten, &f.definitionsFlat);
  benchmark::RegisterBenchmark("unflatten_SR", Unflatten, &f.ticketFlat);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tsbench::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
  tsd::ResetCheckDefinitions();
  return 0;
}
