// Every decoder of outside bytes against mutated and random packets: decoding never reads out of
// bounds (run under the sanitizers), never accepts trailing bytes and never returns a record past its
// bounds. A fixed seed keeps failures repeatable; scripts/soak-fuzz runs it long. The parsers of
// outside JSON and the game's records have theirs in tests/tools/outside_input_fuzz_test.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "engine/net/protocol.h"
#include "engine/support/fuzz.h"

namespace relay {
namespace {

// Feeds packet bytes to the decoders and checks that they agree on what is valid. Make pairs an
// encoded sample with a type-erased decode call, so AllDecoders can list packets of different
// record types together, and the first test takes each through the same steps. The second test
// runs two decoders over the same packet and compares their results. Each test draws from one
// seeded generator in sequence, so adding a sample or changing an iteration count shifts the
// random packets that follow.
struct Decoder {
  const char* Name;
  Bytes Sample;
  std::function<bool(const Bytes&)> Decode;
};

// T is deduced from the sample and fixes the record that the lambda decodes into. The lambda
// builds a new record on each call, so nothing left by an earlier packet can influence a later
// answer.
template <typename T>
Decoder Make(const char* name, MessageType type, T sample) {
  Bytes bytes = Encode(type, sample);
  return {name, bytes, [](const Bytes& packet) {
            T message;
            return relay::Decode(packet, message);
          }};
}

std::vector<Decoder> AllDecoders() {
  RoomOptions options;
  // Three value types in one map: a 32-bit integer, a 64-bit integer and a string. The Hello
  // sample below adds a bool.
  options.CustomProperties = {{"SEED", std::int32_t{1}}, {"MAP", std::int64_t{2}}, {"S", std::string("s")}};
  options.LobbyProperties = {"SEED"};
  options.Plugins = {std::string(INPUT_RELAY_PLUGIN)};
  RoomInfo room{"r", options, 1, {{1, "u", "n", false, {{"SkinId", std::string("Red")}}}}};
  ConfirmedTickMsg tick{7, 3, 3, {{1, 2}, {3}}, {{0, {9, 9}}}, {{1, {'p'}}}};
  // A bundle holds whole encoded packets, type byte included, so each tick is encoded on its own
  // first.
  TickBundleMsg bundle{{Encode(MessageType::ConfirmedTick, tick), Encode(MessageType::ConfirmedTick, tick)}};
  return {
      Make("Hello", MessageType::Hello, HelloMsg{1, "app", "v", "user", "nick", {{"K", true}}}),
      Make("Ping", MessageType::Ping, PingMsg{5, "eu"}),
      Make("CreateRoom", MessageType::CreateRoom, CreateRoomMsg{"r", options}),
      Make("JoinRandom", MessageType::JoinRandom,
           JoinRandomMsg{{{"SEED", std::int32_t{1}}}, true, "r", options}),
      Make("RejoinRoom", MessageType::RejoinRoom, RejoinRoomMsg{"r", "secret"}),
      Make("Properties", MessageType::SetRoomProperties, PropertiesMsg{options.CustomProperties}),
      Make("SetRoomOptions", MessageType::SetRoomOptions, SetRoomOptionsMsg{7, true, false, 4}),
      Make("RaiseEvent", MessageType::RaiseEvent, RaiseEventMsg{110, EventReceivers::All, true, {1, 2, 3}}),
      Make("StartSession", MessageType::StartSession, StartSessionMsg{{1, 2}, 20, 60, 60, 10000}),
      Make("Input", MessageType::Input, InputMsg{2, {{10, true, {1}}, {11, false, {2, 3}}}}),
      Make("Checksum", MessageType::Checksum, ChecksumMsg{60, 0x1234}),
      Make("SnapshotReply", MessageType::SnapshotReply, SnapshotReplyMsg{1, 30, {1, 2, 3}}),
      Make("ResendTicks", MessageType::ResendTicks, ResendTicksMsg{4, 3}),
      Make("Welcome", MessageType::Welcome, WelcomeMsg{"u", {"eu", "us"}}),
      Make("JoinedRoom", MessageType::JoinedRoom, JoinedRoomMsg{JoinKind::Joined, 1, "s", room}),
      Make("OperationFailed", MessageType::OperationFailed,
           OperationFailedMsg{Operation::JoinRoom, 32758, "m"}),
      Make("PlayerJoined", MessageType::PlayerJoined, room.Players[0]),
      Make("SessionStarted", MessageType::SessionStarted, SessionStartedMsg{1, 4, 60, 60, true, {5}}),
      Make("ConfirmedTick", MessageType::ConfirmedTick, tick),
      Make("TickBundle", MessageType::TickBundle, bundle),
      Make("Snapshot", MessageType::Snapshot, SnapshotMsg{3, {1}}),
      Make("Desync", MessageType::Desync, DesyncMsg{60, 4}),
      Make("TimeSync", MessageType::TimeSync, TimeSyncMsg{1000, 2, -5}),
  };
}

TEST(DecodeFuzz, SamplesDecodeAndMutationsFailCleanly) {
  std::mt19937_64 random(20261223);
  for (const Decoder& decoder : AllDecoders()) {
    // The garbage loop below reads Sample[0], so an empty sample has to stop the test here.
    ASSERT_FALSE(decoder.Sample.empty()) << decoder.Name << ": the sample breaks a bound";
    ASSERT_TRUE(decoder.Decode(decoder.Sample)) << decoder.Name;
    Bytes trailing = decoder.Sample;
    // A decoder that stopped after its last field without checking for the packet's end would
    // return true for this packet.
    trailing.push_back(0);
    EXPECT_FALSE(decoder.Decode(trailing)) << decoder.Name;
    for (int i = 0; i < lattice::fuzz::Iterations(3000); ++i) {
      // Each pass starts from the intact sample, so mutations do not pile up and most of the
      // structure stays plausible.
      Bytes packet = decoder.Sample;
      lattice::fuzz::Mutate(packet, random);
      decoder.Decode(packet);  // must not crash or read out of bounds; either answer is fine
    }
    for (int i = 0; i < lattice::fuzz::Iterations(500); ++i) {
      // Lengths run from 0 to 63, so the empty packet is tried too.
      Bytes garbage(random() % 64);
      for (auto& byte : garbage)
        byte = static_cast<std::uint8_t>(random());
      // With the sample's type byte in place, a check of the type cannot turn the packet away
      // before its random fields are looked at.
      if (!garbage.empty()) garbage[0] = decoder.Sample[0];
      decoder.Decode(garbage);
    }
  }
}

// The relay reads input and tick bundles in place, and the client decodes confirmed ticks into one
// reused record: on every sample and mutation they agree with a fresh decode of the owning records.
TEST(DecodeFuzz, InPlaceAndReusedDecodingAgreeWithFreshRecords) {
  std::mt19937_64 random(20261225);
  ConfirmedTickMsg tick{7, 3, 3, {{1, 2}, {3}, {}}, {{0, {9, 9}}}, {{1, {'p'}}}};
  TickBundleMsg bundle{{Encode(MessageType::ConfirmedTick, tick), Encode(MessageType::ConfirmedTick, tick)}};
  InputMsg input{2, {{10, true, {1}}, {11, false, {2, 3}}, {12, true, {}}}};
  InputMsg noInput{0, {}};
  ConfirmedTickMsg small{8, 1, 1, {{5}}, {}, {}};
  const Bytes samples[] = {
      Encode(MessageType::Input, input),         Encode(MessageType::Input, noInput),
      Encode(MessageType::TickBundle, bundle),   Encode(MessageType::ConfirmedTick, tick),
      Encode(MessageType::ConfirmedTick, small),
  };
  // Starts with more inputs and blobs than the samples hold, and lives across all passes: an entry
  // that decoding fails to clear shows up as a difference from the fresh record.
  ConfirmedTickMsg reused{99, 9, 9, {{7, 7, 7}, {7}, {7}, {7}}, {{3, {1}}, {4, {2}}}, {{5, {3}}}};
  for (const Bytes& sample : samples) {
    for (int i = 0; i < lattice::fuzz::Iterations(2000); ++i) {
      Bytes packet = sample;
      if (i > 0) lattice::fuzz::Mutate(packet, random);
      // Chosen by the sample's type, since a mutation may have changed the packet's own. The two
      // decoders must then still give the same answer.
      switch (*PeekType(sample)) {
        case MessageType::Input: {
          InputMsg owned;
          InputView view;
          const bool ok = Decode(packet, owned);
          ASSERT_EQ(Decode(packet, view), ok);
          if (!ok) break;
          ASSERT_EQ(view.Slot, owned.Slot);
          // Must come before the loop: with a larger view.Count, owned.Inputs[n] would be read
          // past its end.
          ASSERT_EQ(view.Count, owned.Inputs.size());
          for (std::size_t n = 0; n < view.Count; ++n) {
            EXPECT_EQ(view.Inputs[n].Tick, owned.Inputs[n].Tick);
            EXPECT_EQ(view.Inputs[n].Repeatable, owned.Inputs[n].Repeatable);
            EXPECT_EQ(Bytes(view.Inputs[n].Data.begin(), view.Inputs[n].Data.end()), owned.Inputs[n].Data);
          }
          Bytes again;
          ASSERT_TRUE(EncodeInto(again, MessageType::Input, view));
          // Compared with the encoded owning record, not with the packet, so this does not demand
          // that every accepted input packet encodes back to the same bytes. The bundle case below
          // does demand it.
          EXPECT_EQ(again, Encode(MessageType::Input, owned));
          break;
        }
        case MessageType::TickBundle: {
          TickBundleMsg owned;
          TickBundleView view;
          const bool ok = Decode(packet, owned);
          ASSERT_EQ(Decode(packet, view), ok);
          if (!ok) break;
          ASSERT_EQ(view.Count, owned.Ticks.size());
          for (std::size_t n = 0; n < view.Count; ++n)
            EXPECT_EQ(Bytes(view.Ticks[n].begin(), view.Ticks[n].end()), owned.Ticks[n]);
          Bytes again;
          ASSERT_TRUE(EncodeInto(again, MessageType::TickBundle, view));
          EXPECT_EQ(again, packet);
          break;
        }
        default: {
          ConfirmedTickMsg fresh;
          const bool ok = Decode(packet, fresh);
          // After a refused packet `reused` may hold anything, and the next accepted one must
          // still come out right.
          ASSERT_EQ(Decode(packet, reused), ok);
          if (!ok) break;
          EXPECT_EQ(Encode(MessageType::ConfirmedTick, reused), Encode(MessageType::ConfirmedTick, fresh));
          EXPECT_EQ(reused.Inputs, fresh.Inputs);
          break;
        }
      }
    }
  }
}

}  // namespace
}  // namespace relay
