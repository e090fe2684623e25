// Encodes and decodes three kinds of message with the bridge's codec and, as the baseline, with
// msgpack on equivalent C++ data:
//   (a) an initializeApp request plus an initializeCore reply describing 50 apps;
//   (b) a list of 10,000 short strings;
//   (c) a map of 1,000 string-to-integer entries.
// Encoding makes a fresh buffer for every message on both sides and keeps nothing from one
// message to the next: ours is the vector EncodeMessage returns (holding exactly the message),
// msgpack's a new sbuffer (its default first block, grown as msgpack grows it). Decoding
// produces owned values on both sides (EncodableValue trees; msgpack objects converted to std
// types). At the end it prints, per case, our throughput divided by msgpack's.
// Targets: encode >= 1.2x (a margin that holds from one machine to the next, where a ratio
// near 1.0 came out above on one and below on another), decode >= 1.0x.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <msgpack.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cairn_core_bridge/host_api.h"
#include "cairn_core_bridge/messages.h"

namespace {

using cairn_core_windows::CairnCoreHostApi;
using cairn_core_windows::CoreCairnOptions;
using cairn_core_windows::CoreInitializeResponse;
using flutter::CustomEncodableValue;
using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;

// The msgpack side's equivalents of the two records.
struct MpOptions {
  std::string api_key, app_id, messaging_sender_id, project_id;
  std::optional<std::string> extra_option_4, database_url, storage_bucket, extra_option_7,
      tracking_id, extra_option_9, extra_option_10, extra_option_11, extra_option_12,
      extra_option_13;
  // Packs the members as an array in the order listed, without field names. An optional that holds
  // no value still takes its place, as nil, so the order here is the wire layout and a new member
  // must be added to this list as well.
  MSGPACK_DEFINE(api_key, app_id, messaging_sender_id, project_id, extra_option_4, database_url,
                 storage_bucket, extra_option_7, tracking_id, extra_option_9, extra_option_10,
                 extra_option_11, extra_option_12, extra_option_13);
};
struct MpResponse {
  std::string name;
  MpOptions options;
  std::optional<bool> optional_flag;
  std::map<std::string, std::string> extra_values;
  MSGPACK_DEFINE(name, options, optional_flag, extra_values);
};
using MpRequest = std::tuple<std::string, MpOptions>;
using MpReply = std::vector<std::vector<MpResponse>>;

std::string AppName(int i) { return "app-" + std::to_string(i); }

CoreCairnOptions OptionsFor(int i) {
  CoreCairnOptions options("AIzaSyD-key-" + std::to_string(i),
                           "1:1234567890:web:" + std::to_string(i), "1234567890",
                           "project-" + std::to_string(i));
  options.set_database_url("https://project-" + std::to_string(i) + ".example.com");
  options.set_storage_bucket("project-" + std::to_string(i) + ".appspot.com");
  return options;
}

// Copies from OptionsFor instead of repeating the strings, so that a change to the sample data
// reaches both sides and the comparison stays fair.
MpOptions MpOptionsFor(int i) {
  CoreCairnOptions source = OptionsFor(i);
  MpOptions options;
  options.api_key = source.api_key();
  options.app_id = source.app_id();
  options.messaging_sender_id = source.messaging_sender_id();
  options.project_id = source.project_id();
  // OptionsFor sets this field and the next for every `i`, so there is a value to dereference. An
  // optional dropped there must be dropped here too.
  options.database_url = *source.database_url();
  options.storage_bucket = *source.storage_bucket();
  return options;
}

// Case (a): two messages per iteration.
struct AppMessages {
  EncodableValue request;
  EncodableValue reply;
  MpRequest mp_request;
  MpReply mp_reply;
};

AppMessages MakeAppMessages() {
  AppMessages messages;
  messages.request = EncodableValue(EncodableList{
      EncodableValue(AppName(0)), EncodableValue(CustomEncodableValue(OptionsFor(0)))});
  EncodableList apps;
  // The one outer element that will hold the 50 responses. It must exist before the loop, which
  // pushes into mp_reply[0].
  messages.mp_reply.emplace_back();
  for (int i = 0; i < 50; ++i) {
    apps.emplace_back(
        CustomEncodableValue(CoreInitializeResponse(AppName(i), OptionsFor(i), EncodableMap{})));
    messages.mp_reply[0].push_back(MpResponse{AppName(i), MpOptionsFor(i), std::nullopt, {}});
  }
  // Wraps the list of apps in a list of one element, the same nesting as mp_reply.
  messages.reply = EncodableValue(EncodableList{EncodableValue(std::move(apps))});
  messages.mp_request = MpRequest(AppName(0), MpOptionsFor(0));
  return messages;
}

// Built on the first call and kept until the process ends, so later calls cost only the check that
// the static is initialized. The other accessors of sample data work the same way.
const AppMessages& App() {
  static const AppMessages* messages = new AppMessages(MakeAppMessages());
  return *messages;
}

std::string ShortString(int i) { return "item-" + std::to_string(i); }

const EncodableValue& Strings() {
  static const EncodableValue* value = [] {
    EncodableList list;
    for (int i = 0; i < 10000; ++i) list.emplace_back(ShortString(i));
    return new EncodableValue(std::move(list));
  }();
  return *value;
}
const std::vector<std::string>& MpStrings() {
  static const auto* value = [] {
    auto* list = new std::vector<std::string>();
    for (int i = 0; i < 10000; ++i) list->push_back(ShortString(i));
    return list;
  }();
  return *value;
}

const EncodableValue& Map() {
  static const EncodableValue* value = [] {
    EncodableMap map;
    // The values run from 0 to 6993 (999 * 7). msgpack picks the shortest form for an integer, so
    // 6993 takes three bytes there, and the choice of values affects the size of its output.
    for (int i = 0; i < 1000; ++i)
      map.emplace(EncodableValue("key-" + std::to_string(i)), EncodableValue(i * 7));
    return new EncodableValue(std::move(map));
  }();
  return *value;
}
const std::map<std::string, int32_t>& MpMap() {
  static const auto* value = [] {
    auto* map = new std::map<std::string, int32_t>();
    for (int i = 0; i < 1000; ++i) map->emplace("key-" + std::to_string(i), i * 7);
    return map;
  }();
  return *value;
}

// The app messages hold CustomEncodableValue records, which Flutter's plain standard codec cannot
// write, so the codec has to be the one the bridge's own API hands out.
const flutter::StandardMessageCodec& Codec() { return CairnCoreHostApi::GetCodec(); }

template <typename T>
msgpack::sbuffer MpPack(const T& value) {
  // An sbuffer cannot be copied, only moved, so returning it hands over the packed bytes without
  // duplicating them.
  msgpack::sbuffer buffer;
  msgpack::pack(buffer, value);
  return buffer;
}

template <typename T>
T MpUnpack(const msgpack::sbuffer& buffer) {
  // The unpacked objects live in memory owned by `handle`. convert() copies them into `value`
  // before the handle is destroyed on return, so the result does not depend on it. Malformed bytes
  // or a mismatched type throw.
  msgpack::object_handle handle = msgpack::unpack(buffer.data(), buffer.size());
  T value;
  handle.get().convert(value);
  return value;
}

// --- (a) app messages
void OursEncodeApp(benchmark::State& state) {
  // One iteration is a request and a reply together, so the reported time is for the pair. Each
  // encoded buffer is a temporary freed at the end of its statement, which puts the freeing inside
  // the timed loop, as on the msgpack side.
  for (auto _ : state) {
    benchmark::DoNotOptimize(Codec().EncodeMessage(App().request));
    benchmark::DoNotOptimize(Codec().EncodeMessage(App().reply));
  }
}
void MsgpackEncodeApp(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(MpPack(App().mp_request));
    benchmark::DoNotOptimize(MpPack(App().mp_reply));
  }
}
void OursDecodeApp(benchmark::State& state) {
  // Encoded before the loop, so that only decoding is timed.
  std::vector<uint8_t> request = *Codec().EncodeMessage(App().request);
  std::vector<uint8_t> reply = *Codec().EncodeMessage(App().reply);
  for (auto _ : state) {
    auto a = Codec().DecodeMessage(request);
    auto b = Codec().DecodeMessage(reply);
    // An error marks the whole run as failed, and RecordingReporter then keeps no time for it.
    if (!a || !b) state.SkipWithError("undecodable");
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
}
void MsgpackDecodeApp(benchmark::State& state) {
  msgpack::sbuffer request = MpPack(App().mp_request);
  msgpack::sbuffer reply = MpPack(App().mp_reply);
  for (auto _ : state) {
    benchmark::DoNotOptimize(MpUnpack<MpRequest>(request));
    benchmark::DoNotOptimize(MpUnpack<MpReply>(reply));
  }
}

// --- (b) strings and (c) map
template <const EncodableValue& (*Value)()>
void OursEncode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Codec().EncodeMessage(Value()));
}
// The accessor is a template argument, not a parameter, so that each instantiation has the plain
// signature that Case stores as a function pointer.
template <typename T, const T& (*Value)()>
void MsgpackEncode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(MpPack(Value()));
}
template <const EncodableValue& (*Value)()>
void OursDecode(benchmark::State& state) {
  std::vector<uint8_t> bytes = *Codec().EncodeMessage(Value());
  for (auto _ : state) {
    auto value = Codec().DecodeMessage(bytes);
    if (!value) state.SkipWithError("undecodable");
    benchmark::DoNotOptimize(value);
  }
}
template <typename T, const T& (*Value)()>
void MsgpackDecode(benchmark::State& state) {
  msgpack::sbuffer bytes = MpPack(Value());
  // The unpacked value is destroyed within the iteration, as the decoded tree is in OursDecode, so
  // both sides pay for releasing what they built.
  for (auto _ : state) benchmark::DoNotOptimize(MpUnpack<T>(bytes));
}

// Keeps the mean CPU time per iteration (steadier than wall time on a shared machine) of every run,
// by name.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Skips failed runs and the aggregate rows (mean, median) that repetitions add. With
      // repetitions the last run of a name replaces the earlier ones.
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        // function_name is the name as registered, without suffixes such as the minimum time, so
        // main can look it up by the same string.
        times[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    }
    // The base class still prints the usual table.
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  const double kMinTime = 0.4;
  struct Case {
    const char* name;
    void (*ours_encode)(benchmark::State&);
    void (*msgpack_encode)(benchmark::State&);
    void (*ours_decode)(benchmark::State&);
    void (*msgpack_decode)(benchmark::State&);
  };
  const Case cases[] = {
      {"app_messages", OursEncodeApp, MsgpackEncodeApp, OursDecodeApp, MsgpackDecodeApp},
      {"strings_10000", OursEncode<Strings>, MsgpackEncode<std::vector<std::string>, MpStrings>,
       OursDecode<Strings>, MsgpackDecode<std::vector<std::string>, MpStrings>},
      {"map_1000", OursEncode<Map>, MsgpackEncode<std::map<std::string, int32_t>, MpMap>,
       OursDecode<Map>, MsgpackDecode<std::map<std::string, int32_t>, MpMap>},
  };
  // The two sides of each comparison are registered next to each other and by default run in that
  // order, so they meet similar conditions on the machine. The names built here must match the
  // prefixes put together for the lookup after the runs.
  for (const Case& c : cases) {
    std::string name = c.name;
    benchmark::RegisterBenchmark((name + "/encode/ours").c_str(), c.ours_encode)->MinTime(kMinTime);
    benchmark::RegisterBenchmark((name + "/encode/msgpack").c_str(), c.msgpack_encode)
        ->MinTime(kMinTime);
    benchmark::RegisterBenchmark((name + "/decode/ours").c_str(), c.ours_decode)->MinTime(kMinTime);
    benchmark::RegisterBenchmark((name + "/decode/msgpack").c_str(), c.msgpack_decode)
        ->MinTime(kMinTime);
  }
  // Takes the library's own flags out of argv, so a filter given on the command line can leave
  // some of the benchmarks out.
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nThroughput ratio, ours / msgpack (targets: encode >= 1.2, decode >= 1.0):\n");
  bool all_met = true;
  int compared = 0;
  for (const Case& c : cases) {
    for (const char* direction : {"encode", "decode"}) {
      std::string prefix = std::string(c.name) + "/" + direction + "/";
      auto ours = reporter.times.find(prefix + "ours");
      auto baseline = reporter.times.find(prefix + "msgpack");
      // A side that was filtered out or failed has no recorded time. The pair is then left out of
      // the table and not counted in `compared`.
      if (ours == reporter.times.end() || baseline == reporter.times.end()) continue;
      // Throughput is the inverse of time, so msgpack's time goes on top: 75 ns against our 50 ns
      // gives 1.50x, above either target.
      double ratio = baseline->second / ours->second;
      const double target = std::string(direction) == "encode" ? 1.2 : 1.0;
      bool met = ratio >= target;
      ++compared;
      all_met = all_met && met;
      std::printf("  %-14s %s  %.2fx  (target %.1f)  %s\n", c.name, direction, ratio, target,
                  met ? "ok" : "BELOW TARGET");
    }
  }
  // Three cases in two directions make 6 comparisons. A partial run therefore never reports that
  // all targets are met, even if each ratio it printed was good enough. Adding a case means
  // raising this number.
  std::printf("%s\n", compared == 6 && all_met ? "All targets met." : "Some targets not met.");
  // The targets affect only the printed text: the exit status is 0 whether or not they are met.
  return 0;
}
