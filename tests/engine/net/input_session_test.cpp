// The relay's input session on its own: the catch-up history, checksum comparison and late-input
// counting, driven by hand through a sink that records what it sends.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "engine/net/detail/input_session.h"
#include "engine/net/detail/tick_history.h"

namespace relay::detail {
namespace {

// Byte i is the low eight bits of tick * 31 + i, so tick 2 with size 3 gives 62, 63, 64. The first
// byte repeats after 256 ticks, and the longest case below adds 200, so two non-empty packets of
// one case never start alike and a mix-up shows.
Bytes PacketOf(std::uint32_t tick, std::size_t size) {
  Bytes packet(size);
  for (std::size_t i = 0; i < size; ++i)
    packet[i] = static_cast<std::uint8_t>(tick * 31 + i);
  return packet;
}

TEST(TickHistory, HoldsTheLatestPacketsWhateverTheirSizes) {
  struct Case {
    const char* Name;
    std::size_t Limit;
    std::size_t BytesPerTick;
    std::vector<std::size_t> Sizes;  // repeated for the ticks added
  };
  const Case cases[] = {
      {"sizes as reserved", 8, 20, {20}},
      {"smaller than reserved", 8, 20, {3, 7}},
      {"larger than reserved: grows", 8, 4, {9, 30, 2}},
      {"one big tick among small ones", 16, 8, {8, 8, 8, 200, 8, 8, 8, 8, 8}},
      {"empty packets take no room", 5, 6, {0, 6, 0, 0, 11}},
      {"only empty packets", 4, 4, {0}},
      {"a history of one", 1, 3, {3, 5, 1}},
      {"irregular sizes", 8, 10, {1, 17, 3, 29, 8, 2, 23, 11, 5, 30, 4, 19, 7}},
      {"irregular sizes with empty packets", 6, 12, {9, 0, 21, 4, 0, 0, 13, 2, 26, 0, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TickHistory history;
    history.Reset(c.Limit, c.BytesPerTick);
    std::deque<Bytes> expected;
    // Runs far past the limit so that old packets are dropped many times over: a limit of 8 gives
    // 120 ticks, a limit of 1 gives 50.
    for (std::uint32_t tick = 0; tick < 10 * c.Limit + 40; ++tick) {
      const Bytes packet = PacketOf(tick, c.Sizes[tick % c.Sizes.size()]);
      history.Add(packet);
      expected.push_back(packet);
      // The deque is the model: its front is the oldest packet still held, which is why held -
      // Start() indexes it below.
      if (expected.size() > c.Limit) expected.pop_front();
      // Add takes no tick number. The history counts from 0 after Reset, and End() is one past the
      // newest tick.
      ASSERT_EQ(history.End(), tick + 1);
      ASSERT_EQ(history.Size(), expected.size());
      // Rereads all held packets after each Add, so a packet damaged by a later one fails at the
      // Add that did it.
      for (std::uint32_t held = history.Start(); held < history.End(); ++held) {
        const auto bytes = history.At(held);
        ASSERT_EQ(Bytes(bytes.begin(), bytes.end()), expected[held - history.Start()])
            << "tick " << held << " after adding " << tick;
      }
    }
  }
}

// One call on the sink. The bytes are copied because a span does not own what it points to.
struct Sent {
  std::vector<std::int32_t> Actors;
  Bytes Packet;
};

class RecordingSink final : public SessionSink {
 public:
  void SendTo(std::int32_t actor, std::uint8_t, std::span<const std::uint8_t> bytes, bool) override {
    Log.push_back({{actor}, Bytes(bytes.begin(), bytes.end())});
  }
  void SendShared(std::span<const std::int32_t> actors, std::uint8_t, std::span<const std::uint8_t> bytes,
                  bool) override {
    Log.push_back({{actors.begin(), actors.end()}, Bytes(bytes.begin(), bytes.end())});
  }
  std::vector<DesyncMsg> Desyncs() const {
    std::vector<DesyncMsg> found;
    for (const Sent& sent : Log) {
      DesyncMsg desync;
      // The type is checked before decoding, so the session's other messages in the log are passed
      // over.
      if (PeekType(sent.Packet) == MessageType::Desync && Decode(sent.Packet, desync))
        found.push_back(desync);
    }
    return found;
  }
  std::vector<Sent> Log;
};

// Integer division: 16666 microseconds, the fraction dropped.
constexpr std::int64_t PERIOD_US = 1'000'000 / 60;

// A running session of `slots` members (actors 1..slots) with checksums every 10 ticks.
struct SessionFixture {
  // Sink and Metrics are declared before Session, so they exist when its constructor receives them
  // and are destroyed after it.
  explicit SessionFixture(std::uint8_t slots) : Session(Sink, Metrics, "room") {
    for (std::int32_t actor = 1; actor <= slots; ++actor)
      Members.push_back(actor);
    const StartSessionMsg start{{}, slots, 60, 10, 10000};
    for (const std::int32_t actor : Members)
      Session.RequestStart(actor, start, Members, 0);
  }
  // Confirms every tick up to `tick` at its deadline (no input needed).
  void ConfirmThrough(std::uint32_t tick) {
    // Repeats the same time until NextTick() has passed `tick`. For tick 12 that time is 13 *
    // 16666 = 216658. The loop ends only if Advance moves NextTick() on.
    while (Session.NextTick() <= tick)
      Session.Advance(static_cast<std::int64_t>(tick + 1) * PERIOD_US);
  }
  RecordingSink Sink;
  ServerMetrics Metrics;
  std::vector<std::int32_t> Members;
  InputSession Session;
};

TEST(InputSession, ChecksumsThatDisagreeWithTheMajorityAreReported) {
  struct Case {
    const char* Name;
    std::vector<std::uint64_t> Values;  // by slot
    // Bit n stands for slot n. With values 5, 5, 6, 7 the largest group is slots 0 and 1, so slots
    // 2 and 3 are reported: 0b1100. In a tie no group is the largest, so all four bits are set.
    std::uint32_t Mask;                 // reported slots; 0: no desync
  };
  const Case cases[] = {
      {"all agree", {5, 5, 5, 5}, 0},
      {"one differs", {5, 5, 5, 6}, 0b1000},
      {"the smallest value differs", {9, 9, 9, 1}, 0b1000},
      {"a pair against two singles", {5, 5, 6, 7}, 0b1100},
      {"the majority is not the smallest value", {7, 6, 6, 5}, 0b1001},
      {"a tie reports everybody", {5, 5, 6, 6}, 0b1111},
      {"all distinct", {1, 2, 3, 4}, 0b1111},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SessionFixture fixture(static_cast<std::uint8_t>(c.Values.size()));
    // Tick 10, the one the checksums are for, is confirmed before they are handed in.
    fixture.ConfirmThrough(12);
    for (std::size_t slot = 0; slot < c.Values.size(); ++slot)
      fixture.Session.OnChecksum(fixture.Members[slot], ChecksumMsg{10, c.Values[slot]});
    fixture.Session.Advance(13 * PERIOD_US);
    const auto desyncs = fixture.Sink.Desyncs();
    if (c.Mask == 0) {
      EXPECT_TRUE(desyncs.empty());
      EXPECT_EQ(fixture.Metrics.Desyncs.load(), 0u);
    } else {
      ASSERT_EQ(desyncs.size(), 1u);
      EXPECT_EQ(desyncs[0].Tick, 10u);
      EXPECT_EQ(desyncs[0].SlotMask, c.Mask);
    }
  }
}

TEST(InputSession, ChecksumRoundsWaitForEverySlotThenGoInTickOrder) {
  SessionFixture fixture(2);
  fixture.ConfirmThrough(25);
  // Tick 20 complete and disagreeing, tick 10 still waiting for slot 1: nothing is compared yet.
  fixture.Session.OnChecksum(1, ChecksumMsg{20, 1});
  fixture.Session.OnChecksum(2, ChecksumMsg{20, 2});
  fixture.Session.OnChecksum(1, ChecksumMsg{10, 3});
  // Tick 20 has both values by now, yet tick 10 lacks slot 1 and holds it back.
  fixture.Session.Advance(26 * PERIOD_US);
  EXPECT_TRUE(fixture.Sink.Desyncs().empty());
  // A later checksum from the same slot replaces the earlier one.
  fixture.Session.OnChecksum(2, ChecksumMsg{10, 4});
  // The replacement makes tick 10 agree at 3. Had the 4 been kept, tick 10 would be reported too
  // and the count below would be 2.
  fixture.Session.OnChecksum(2, ChecksumMsg{10, 3});
  fixture.Session.Advance(26 * PERIOD_US);
  const auto desyncs = fixture.Sink.Desyncs();
  ASSERT_EQ(desyncs.size(), 1u);
  EXPECT_EQ(desyncs[0].Tick, 20u);
  EXPECT_EQ(desyncs[0].SlotMask, 0b11u);
}

TEST(InputSession, LateInputIsCountedOncePerFilledInTickWithinTheWindow) {
  SessionFixture fixture(1);
  // The held window then covers ticks 72 to filled - 1, leaving ticks 0 to 71 as forgotten ones to
  // probe.
  const std::uint32_t filled = InputSession::INPUT_WINDOW + 72;
  fixture.ConfirmThrough(filled - 1);  // every tick filled in: no input came
  // Returns the running total of the metric, not the count added by this call, so the expectations
  // below build on each other and their order matters.
  auto late = [&](std::uint32_t first, std::size_t count) {
    InputView input;
    input.Slot = 0;
    input.Count = count;
    for (std::size_t i = 0; i < count; ++i)
      input.Inputs[i] = {first + static_cast<std::uint32_t>(i), true, {}};
    fixture.Session.OnInput(1, input, static_cast<std::int64_t>(filled) * PERIOD_US);
    return fixture.Metrics.LateInputs.load();
  };
  EXPECT_EQ(late(filled - 3, 3), 3u);
  // Five ticks are sent, but three of them were counted by the call before, so the total rises by
  // two.
  EXPECT_EQ(late(filled - 5, 5), 5u) << "the repeats of counted ticks are not counted again";
  EXPECT_EQ(late(filled - InputSession::INPUT_WINDOW, 2), 7u) << "the oldest held tick";
  // These are ticks 68 to 71, just below the oldest held tick 72.
  EXPECT_EQ(late(filled - InputSession::INPUT_WINDOW - 4, 4), 7u) << "forgotten: older than the window";
}

}  // namespace
}  // namespace relay::detail
