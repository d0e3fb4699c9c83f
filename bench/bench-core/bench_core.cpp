// bench-core: the deterministic core's costs. Each Fixed function runs beside the double-precision
// standard function (the floor to compare with) and reports its largest error in raw units over a dense
// sweep against a long double reference. Frame save/restore/checksum run on a frame of 20 characters
// and 300 map entities beside a plain memcpy of the same bytes; one empty tick runs the 32 systems.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/support/bench_cli.h"
#include "engine/fixed/fixed_math.h"
#include "simulation/game_fixture.h"

namespace {

using lattice::Fixed;
using lattice::FixedVec2;
namespace FPMath = lattice::FPMath;

// A power of two, because the timed loops wrap their index with & (INPUTS - 1): after 1023 comes
// 1024 & 1023 = 0.
constexpr size_t INPUTS = 1024;

// Spaces INPUTS raw values evenly from lo to hi, both ends included, since i = 1023 cancels the
// divisor. From -65536 to 65536 the second value is -65536 + 131072 / 1023 = -65408. The product
// comes before the division and needs 64 bits for the wider ranges.
std::vector<Fixed> Inputs(int64_t lo, int64_t hi) {
  std::vector<Fixed> values;
  for (size_t i = 0; i < INPUTS; ++i) {
    values.push_back(
        Fixed::FromRaw(lo + (hi - lo) * static_cast<int64_t>(i) / static_cast<int64_t>(INPUTS - 1)));
  }
  return values;
}
std::vector<double> AsDoubles(const std::vector<Fixed>& values) {
  std::vector<double> out;
  for (Fixed v : values)
    out.push_back(static_cast<double>(v.Raw) / 65536.0);
  return out;
}

long double ToLong(Fixed v) {
  return static_cast<long double>(v.Raw) / 65536.0L;
}
// The reference is rounded to the nearest raw unit first, so 0 means the closest value Fixed can
// hold, and a function that merely truncates an exact result can show 1.
int64_t RawError(Fixed got, long double exact) {
  return std::llabs(got.Raw - std::llround(exact * 65536.0L));
}

// Largest raw error of f against reference over [lo, hi] in `step` raw units.
template <typename F, typename R>
double MaxError(int64_t lo, int64_t hi, int64_t step, F f, R reference) {
  int64_t worst = 0;
  // hi itself is tested only when step divides the range: with step 977 from -6553600 to 6553600
  // the last raw value is 6552855.
  for (int64_t raw = lo; raw <= hi; raw += step) {
    const Fixed x = Fixed::FromRaw(raw);
    worst = std::max(worst, RawError(f(x), reference(ToLong(x))));
  }
  return static_cast<double>(worst);
}

// f is a template parameter so that the compiler can inline it into the loop; DoNotOptimize keeps
// the unused result from being dropped along with the work.
template <typename F>
void RunFixed(benchmark::State& state, const std::vector<Fixed>& inputs, F f) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(inputs[i]));
    i = (i + 1) & (INPUTS - 1);
  }
}
template <typename F>
void RunDouble(benchmark::State& state, const std::vector<double>& inputs, F f) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(inputs[i]));
    i = (i + 1) & (INPUTS - 1);
  }
}

// Raw 411775 is about 6.28319, one turn in radians, so the angles span two turns either way.
const std::vector<Fixed> ANGLES = Inputs(-411775 * 2, 411775 * 2);
// From -1 to 1, the whole domain of acos.
const std::vector<Fixed> UNIT = Inputs(-65536, 65536);
const std::vector<Fixed> POSITIVE = Inputs(1, int64_t{1000} << 16);
const std::vector<Fixed> SMALL = Inputs(-(int64_t{100} << 16), int64_t{100} << 16);

void BM_FixedMultiply(benchmark::State& state) {
  // Raw 98304 / 65536 = 1.5, the factor of the reference and of the double version.
  const Fixed k = Fixed::FromRaw(98304);
  RunFixed(state, SMALL, [k](Fixed x) { return x * k; });
  // floor expects products rounded towards minus infinity: raw -1 times 1.5 is -1.5, expected as
  // -2. The sweep runs after the timed loop, so it adds nothing to the reported time.
  state.counters["max_error_raw"] = MaxError(
      -(int64_t{100} << 16), int64_t{100} << 16, 977, [k](Fixed x) { return x * k; },
      [](long double x) { return std::floor(x * 1.5L * 65536.0L) / 65536.0L; });
}
void BM_DoubleMultiply(benchmark::State& state) {
  RunDouble(state, AsDoubles(SMALL), [](double x) { return x * 1.5; });
}
void BM_FixedDivide(benchmark::State& state) {
  // Raw 196613 / 65536 is about 3.0000763, the divisor of the double version.
  const Fixed k = Fixed::FromRaw(196613);
  RunFixed(state, SMALL, [k](Fixed x) { return x / k; });
  // trunc expects the quotient cut towards zero, unlike the product above: raw -5 / 3.0000763 is
  // about -1.67, expected as -1 where floor would give -2.
  state.counters["max_error_raw"] = MaxError(
      -(int64_t{100} << 16), int64_t{100} << 16, 977, [k](Fixed x) { return x / k; },
      [k](long double x) { return std::trunc(x / ToLong(k) * 65536.0L) / 65536.0L; });
}
void BM_DoubleDivide(benchmark::State& state) {
  RunDouble(state, AsDoubles(SMALL), [](double x) { return x / 3.0000763; });
}
void BM_FixedSqrt(benchmark::State& state) {
  RunFixed(state, POSITIVE, [](Fixed x) { return FPMath::Sqrt(x); });
  // The root is not cut to raw units here; RawError rounds it. The sweep starts at raw 1, whose
  // root is 1/256, or raw 256.
  state.counters["max_error_raw"] = MaxError(
      1, int64_t{1000} << 16, 3331, [](Fixed x) { return FPMath::Sqrt(x); },
      [](long double x) { return std::sqrt(x); });
}
void BM_DoubleSqrt(benchmark::State& state) {
  RunDouble(state, AsDoubles(POSITIVE), [](double x) { return std::sqrt(x); });
}
void BM_FixedSin(benchmark::State& state) {
  RunFixed(state, ANGLES, [](Fixed x) { return FPMath::Sin(x); });
  state.counters["max_error_raw"] = MaxError(
      -411775 * 2, 411775 * 2, 7, [](Fixed x) { return FPMath::Sin(x); },
      [](long double x) { return std::sin(x); });
}
void BM_DoubleSin(benchmark::State& state) {
  RunDouble(state, AsDoubles(ANGLES), [](double x) { return std::sin(x); });
}
void BM_FixedCos(benchmark::State& state) {
  RunFixed(state, ANGLES, [](Fixed x) { return FPMath::Cos(x); });
  state.counters["max_error_raw"] = MaxError(
      -411775 * 2, 411775 * 2, 7, [](Fixed x) { return FPMath::Cos(x); },
      [](long double x) { return std::cos(x); });
}
void BM_DoubleCos(benchmark::State& state) {
  RunDouble(state, AsDoubles(ANGLES), [](double x) { return std::cos(x); });
}
void BM_FixedAcos(benchmark::State& state) {
  RunFixed(state, UNIT, [](Fixed x) { return FPMath::Acos(x); });
  // Step 1 tests all 131073 raw values of the domain.
  state.counters["max_error_raw"] = MaxError(
      -65536, 65536, 1, [](Fixed x) { return FPMath::Acos(x); }, [](long double x) { return std::acos(x); });
}
void BM_DoubleAcos(benchmark::State& state) {
  RunDouble(state, AsDoubles(UNIT), [](double x) { return std::acos(x); });
}
void BM_FixedNormalize(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    // 7 is odd, so (i * 7 + 3) & 1023 visits every index once per pass and pairs each x with a
    // different y: i = 200 gives 1403 & 1023 = 379.
    benchmark::DoNotOptimize(FPMath::Normalize(FixedVec2{SMALL[i], SMALL[(i * 7 + 3) & (INPUTS - 1)]}));
    i = (i + 1) & (INPUTS - 1);
  }
  int64_t worst = 0;
  // Strides 3 and 5 thin the full grid of pairs to 342 * 205 = 70110 vectors.
  for (size_t a = 0; a < INPUTS; a += 3) {
    for (size_t b = 0; b < INPUTS; b += 5) {
      const FixedVec2 v{SMALL[a], SMALL[b]};
      const long double x = ToLong(v.X), y = ToLong(v.Y), length = std::sqrt(x * x + y * y);
      // A zero vector has no direction to compare with. SMALL steps over zero (its middle raw
      // values are -6407 and 6406), so this matters only if that range changes.
      if (length == 0) continue;
      const FixedVec2 n = FPMath::Normalize(v);
      worst = std::max({worst, RawError(n.X, x / length), RawError(n.Y, y / length)});
    }
  }
  state.counters["max_error_raw"] = static_cast<double>(worst);
}
void BM_DoubleNormalize(benchmark::State& state) {
  const std::vector<double> values = AsDoubles(SMALL);
  size_t i = 0;
  for (auto _ : state) {
    // The same index pairs as BM_FixedNormalize, so both versions see the same vectors.
    const double x = values[i], y = values[(i * 7 + 3) & (INPUTS - 1)];
    const double length = std::sqrt(x * x + y * y);
    benchmark::DoNotOptimize(x / length);
    benchmark::DoNotOptimize(y / length);
    i = (i + 1) & (INPUTS - 1);
  }
}

// A started session with 20 characters and the 300 platforms of the test map.
struct FrameSetup {
  // Declaration order matters: sim is built from game and frame from sim, and destruction runs the
  // other way.
  game::PlatformerGame game;
  std::unique_ptr<lattice::Simulation> sim = game::testing::MakeGameSimulation(game);
  lattice::FrameBuffer frame = sim->NewFrame();
  lattice::EventBuffer events;
  lattice::TickInput input;

  explicit FrameSetup(bool withCharacters = true) {
    sim->CreateFirstFrame(frame, events);
    if (!withCharacters) return;
    lattice::TickScope scope;
    // The view works directly on the frame's bytes, so the characters land in setup.frame; the
    // first frame must already have been created there.
    lattice::SimFrame view(frame.Data(), *sim, scope);
    game::testing::AddCharacters(view);
    const auto running = game::EncodeWireInput(game::WireInput{135, false, false, false});
    for (auto& slot : input.Slots) {
      slot.Input = running;
      slot.Connected = true;
    }
  }
};

void BM_FrameSave(benchmark::State& state) {
  FrameSetup setup;
  std::vector<lattice::FrameBuffer> ring;
  // Ten destinations in turn, so that successive saves do not overwrite the same buffer.
  for (int i = 0; i < 10; ++i)
    ring.push_back(setup.sim->NewFrame());
  size_t slot = 0;
  for (auto _ : state) {
    ring[slot].CopyFrom(setup.frame);
    // Makes the compiler treat the copied bytes as read, so it cannot drop the copy.
    benchmark::ClobberMemory();
    slot = (slot + 1) % ring.size();
  }
  state.counters["frame_bytes"] = static_cast<double>(setup.frame.Size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(setup.frame.Size()));
}
void BM_FrameRestore(benchmark::State& state) {
  FrameSetup setup;
  std::vector<lattice::FrameBuffer> ring;
  // Each slot is a copy of the populated frame, so restoring from any of them leaves the contents
  // the same.
  for (int i = 0; i < 10; ++i)
    ring.push_back(setup.frame);
  size_t slot = 0;
  for (auto _ : state) {
    setup.frame.CopyFrom(ring[slot]);
    benchmark::ClobberMemory();
    slot = (slot + 1) % ring.size();
  }
  state.counters["frame_bytes"] = static_cast<double>(setup.frame.Size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(setup.frame.Size()));
}
void BM_PlainMemcpy(benchmark::State& state) {
  FrameSetup setup;
  const size_t size = setup.frame.Size();
  // The vectors are zero-filled here, so their memory is already written before timing starts. Ten
  // slots match BM_FrameSave, which makes the two comparable.
  std::vector<std::vector<std::byte>> ring(10, std::vector<std::byte>(size));
  size_t slot = 0;
  for (auto _ : state) {
    std::memcpy(ring[slot].data(), setup.frame.Data(), size);
    benchmark::ClobberMemory();
    slot = (slot + 1) % ring.size();
  }
  state.counters["frame_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
void BM_FrameChecksum(benchmark::State& state) {
  FrameSetup setup;
  for (auto _ : state)
    benchmark::DoNotOptimize(setup.frame.Checksum());
  state.counters["frame_bytes"] = static_cast<double>(setup.frame.Size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(setup.frame.Size()));
}
// The 32 systems over the map's 300 entities, with no character in play.
void BM_EmptyTick(benchmark::State& state) {
  FrameSetup setup(false);
  for (auto _ : state) {
    // The frame advances in place and is not reset, so each iteration simulates the tick after the
    // previous one.
    setup.sim->Tick(setup.frame, setup.input, true, setup.events);
  }
  state.counters["systems"] = static_cast<double>(setup.sim->Schedule().Count());
}
// A full tick of 20 characters running on a floor among the map's 300 entities.
void BM_TickTwentyCharacters(benchmark::State& state) {
  FrameSetup setup;
  for (auto _ : state) {
    // The same input is held for every tick while the characters' state carries over, so the time
    // is an average over a continuing run.
    setup.sim->Tick(setup.frame, setup.input, true, setup.events);
  }
}

}  // namespace

// Each Fixed benchmark is registered just before its double counterpart, which puts the two side
// by side in the results.
BENCHMARK(BM_FixedMultiply);
BENCHMARK(BM_DoubleMultiply);
BENCHMARK(BM_FixedDivide);
BENCHMARK(BM_DoubleDivide);
BENCHMARK(BM_FixedSqrt);
BENCHMARK(BM_DoubleSqrt);
BENCHMARK(BM_FixedSin);
BENCHMARK(BM_DoubleSin);
BENCHMARK(BM_FixedCos);
BENCHMARK(BM_DoubleCos);
BENCHMARK(BM_FixedAcos);
BENCHMARK(BM_DoubleAcos);
BENCHMARK(BM_FixedNormalize);
BENCHMARK(BM_DoubleNormalize);
BENCHMARK(BM_FrameSave);
BENCHMARK(BM_FrameRestore);
BENCHMARK(BM_PlainMemcpy);
BENCHMARK(BM_FrameChecksum);
BENCHMARK(BM_EmptyTick);
BENCHMARK(BM_TickTwentyCharacters);
int main(int argc, char** argv) {
  return bench::RunBenchmarks("bench-core", argc, argv);
}
