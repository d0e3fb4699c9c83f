// Per-tick costs of the relay server's hot path: encoding and decoding a 20-slot confirmed tick, and
// the input relay collecting 20 inputs and confirming the tick (with allocs_per_tick, the heap
// allocations of a running session's tick once its buffers have their room).
#include <benchmark/benchmark.h>

#include "bench/bench-match/allocation_counter.h"
#include "bench/support/bench_cli.h"
#include "engine/net/detail/input_session.h"
#include "engine/net/protocol.h"

namespace {

constexpr std::uint8_t SLOTS = 20;
constexpr std::uint8_t INPUT_BYTES[] = {1, 2, 3};
constexpr std::span<const std::uint8_t> INPUT(INPUT_BYTES);

relay::ConfirmedTickMsg SampleTick() {
  relay::ConfirmedTickMsg tick;
  tick.Tick = 1234;
  tick.ReceivedMask = (1u << SLOTS) - 1;
  tick.ActiveMask = tick.ReceivedMask;
  for (std::uint8_t slot = 0; slot < SLOTS; ++slot)
    tick.Inputs.push_back({slot, 1, 2, 3});
  return tick;
}

void BM_EncodeConfirmedTick(benchmark::State& state) {
  relay::ConfirmedTickMsg tick = SampleTick();
  for (auto _ : state)
    benchmark::DoNotOptimize(relay::Encode(relay::MessageType::ConfirmedTick, tick));
}
BENCHMARK(BM_EncodeConfirmedTick);

void BM_DecodeConfirmedTick(benchmark::State& state) {
  relay::ConfirmedTickMsg tick = SampleTick();
  const relay::Bytes packet = relay::Encode(relay::MessageType::ConfirmedTick, tick);
  for (auto _ : state) {
    relay::ConfirmedTickMsg out;
    benchmark::DoNotOptimize(relay::Decode(packet, out));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(packet.size()));
}
BENCHMARK(BM_DecodeConfirmedTick);

class NullSink final : public relay::detail::SessionSink {
 public:
  void SendTo(std::int32_t, std::uint8_t, std::span<const std::uint8_t>, bool) override {}
  void SendShared(std::span<const std::int32_t>, std::uint8_t, std::span<const std::uint8_t> bytes,
                  bool) override {
    benchmark::DoNotOptimize(bytes.data());
  }
};

// One tick of a full room: 20 input messages in (each with 3 ticks of redundancy), one confirmation out.
void BM_InputSessionTick(benchmark::State& state) {
  NullSink sink;
  relay::ServerMetrics metrics;
  relay::detail::InputSession session(sink, metrics, "bench");
  std::vector<std::int32_t> members;
  for (std::int32_t actor = 1; actor <= SLOTS; ++actor)
    members.push_back(actor);
  relay::StartSessionMsg start{{}, SLOTS, 60, 60, 10000};
  std::int64_t now = 0;
  for (const std::int32_t actor : members)
    session.RequestStart(actor, start, members, now);
  const std::int64_t period = 1'000'000 / 60;
  auto tick = [&] {
    const std::uint32_t next = session.NextTick();
    for (std::int32_t actor = 1; actor <= SLOTS; ++actor) {
      relay::InputView input;
      input.Slot = static_cast<std::uint8_t>(actor - 1);
      input.Count = 3;
      for (std::uint32_t i = 0; i < 3; ++i)
        input.Inputs[i] = {next + i, true, INPUT};
      session.OnInput(actor, input, now);
    }
    now = static_cast<std::int64_t>(next) * period;
    session.Advance(now);
  };
  // Every slot's input window has held an input once: the buffers have their room.
  while (session.NextTick() < 2 * relay::detail::InputSession::INPUT_WINDOW)
    tick();
  const std::uint32_t first = session.NextTick();
  bench::AllocationScope allocations;
  for (auto _ : state)
    tick();
  allocations.Pause();
  const double ticks = static_cast<double>(session.NextTick() - first);
  state.counters["allocs_per_tick"] = ticks > 0 ? static_cast<double>(allocations.Count()) / ticks : 0.0;
  state.counters["ticks"] = benchmark::Counter(ticks, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InputSessionTick);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBenchmarks("bench-relay", argc, argv);
}
