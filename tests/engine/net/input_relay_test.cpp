// The input relay over loopback: starting, confirming, filling late slots, refusing foreign input,
// checksums, snapshots for late joiners and rejoiners, time-outs, and peers that stall or vanish.
#include <gtest/gtest.h>

#include "relay_driver.h"

namespace relay::test {
namespace {

using namespace std::chrono_literals;

// Runs whole sessions against a loopback server and checks what the members' logs hold afterwards.
// StartMatch gathers the members in the room "match" and starts the session; DriveUntil then keeps
// the listed members going until a condition holds, and the test reads the recorded ticks. Params
// fixes the rate at 60 ticks a second, from which the tick counts and time limits in the tests
// follow. Where bytes are needed that the client API would not send, a RawPeer sends them, and the
// test polls it inside the condition.
SessionParams Params(std::uint8_t players, std::uint16_t checksumInterval = 0) {
  SessionParams params;
  params.Config = {'c', 'f', 'g'};
  params.PlayerCount = players;
  params.TickRate = 60;
  params.ChecksumInterval = checksumInterval;
  return params;
}

class InputRelayTest : public LoopbackTest {
 protected:
  // Puts every member in one room with the relay plugin and starts the session.
  void StartMatch(const std::vector<Member*>& members, const SessionParams& params,
                  std::int32_t playerTtlMs = 0, std::int32_t emptyRoomTtlMs = 0) {
    RoomOptions options = Options(8, true);
    options.PlayerTtlMs = playerTtlMs;
    options.EmptyRoomTtlMs = emptyRoomTtlMs;
    // Each member gets a user id of its own, "user0", "user1" and so on, so the server sees them
    // as different players.
    CreateRoom(members[0]->Client, "match", options, Settings(Port(), "v1", "user0"));
    for (std::size_t i = 1; i < members.size(); ++i)
      Join(members[i]->Client, "match", Settings(Port(), "v1", "user" + std::to_string(i)));
    ASSERT_TRUE(DriveUntil(
        members, [&] { return members[0]->Client.Net.CurrentRoom()->PlayerCount() == members.size(); }, 2s));
    // Everyone in the room has to ask: one silent member holds the start back until it times out.
    for (Member* m : members)
      ASSERT_TRUE(m->Client.Net.Relay().StartSession(params));
    // Waits for every member, because the tests read Log.Sessions[0] without checking that it
    // exists.
    ASSERT_TRUE(DriveUntil(
        members,
        [&] {
          return std::all_of(members.begin(), members.end(),
                             [](Member* m) { return !m->Client.Log.Sessions.empty(); });
        },
        3s));
  }
  static std::vector<TestClient*> Clients(const std::vector<Member*>& members) {
    std::vector<TestClient*> out;
    for (Member* m : members)
      out.push_back(&m->Client);
    return out;
  }
};

TEST_F(InputRelayTest, EveryMemberGetsASlotAndTheSameConfirmedInputsInOrder) {
  Member a, b, c;
  std::vector<Member*> all{&a, &b, &c};
  StartMatch(all, Params(4));
  std::set<std::uint8_t> slots;
  for (Member* m : all) {
    const SessionInfo& info = m->Client.Log.Sessions[0];
    EXPECT_FALSE(info.LateJoin);
    EXPECT_EQ(info.PlayerCount, 4);
    EXPECT_EQ(info.Config, (Bytes{'c', 'f', 'g'}));
    slots.insert(info.LocalSlot);
  }
  // Compared as a set: the three players take the lowest slots, but who gets which is left open.
  EXPECT_EQ(slots, (std::set<std::uint8_t>{0, 1, 2}));

  ASSERT_TRUE(a.Client.Net.Relay().SendCommand(Bytes{0xc0}));
  ASSERT_TRUE(b.Client.Net.Relay().SendPlayerData(Bytes{'n', 'i', 'c', 'k'}));
  // Does not wait for `b`, whose log may be shorter; the comparison at the end therefore stops at
  // the shorter of two logs.
  ASSERT_TRUE(DriveUntil(
      all, [&] { return a.Client.Log.Ticks.size() >= 60 && c.Client.Log.Ticks.size() >= 60; }, 3s));

  const auto& reference = a.Client.Log.Ticks;
  bool commandSeen = false, dataSeen = false;
  std::size_t fullTicks = 0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const ConfirmedTick& tick = reference[i];
    ASSERT_EQ(tick.Tick, i) << "ticks arrive in order, none missing";
    ASSERT_EQ(tick.Inputs.size(), 4u);
    EXPECT_EQ(tick.ActiveMask, 0b0111u) << "the fourth slot has no player";
    // Only a tick with input from all three players can be checked against InputFor. In other
    // ticks a slot may have been filled with something the player did not send for that tick.
    if (tick.ReceivedMask == 0b0111u) {
      ++fullTicks;
      for (Member* m : all)
        EXPECT_EQ(tick.Inputs[m->Slot()], Member::InputFor(m->Slot(), tick.Tick));
    }
    // The command was sent once and may land in any tick, so one sighting in the whole log is
    // enough.
    for (const SlotBlob& command : tick.Commands)
      commandSeen |= command.Slot == a.Slot() && command.Data == Bytes{0xc0};
    for (const SlotBlob& data : tick.PlayerData)
      dataSeen |= data.Slot == b.Slot() && data.Data.size() == 4;
  }
  EXPECT_TRUE(commandSeen);
  EXPECT_TRUE(dataSeen);
  EXPECT_GT(fullTicks, reference.size() / 2) << "input sent ahead of the clock is in time";
  for (Member* m : {&b, &c}) {
    const std::size_t n = std::min(reference.size(), m->Client.Log.Ticks.size());
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(m->Client.Log.Ticks[i].Inputs, reference[i].Inputs) << "tick " << i;
      EXPECT_EQ(m->Client.Log.Ticks[i].ReceivedMask, reference[i].ReceivedMask) << "tick " << i;
    }
  }
}

TEST_F(InputRelayTest, ALateSlotGetsItsLastRepeatableInputAndTheClockKeepsItsRate) {
  Member a, b, c;
  // Set before the session starts, so none of the input that `c` sends can be repeated.
  c.Repeatable = false;
  std::vector<Member*> all{&a, &b, &c};
  StartMatch(all, Params(3));
  ASSERT_TRUE(DriveUntil(
      all, [&] { return a.Client.Log.Ticks.size() >= 30; }, 2s));
  b.SendsInput = false;
  c.SendsInput = false;
  const std::size_t before = a.Client.Log.Ticks.size();
  const auto start = std::chrono::steady_clock::now();
  // Sixty ticks take one second at the session's rate. The limit of 1.5 seconds below would be
  // missed if the relay held ticks back for the silent slots.
  ASSERT_TRUE(DriveUntil(
      all, [&] { return a.Client.Log.Ticks.size() >= before + 60; }, 3s));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 1.5) << "silent slots are confirmed at their deadline, not waited for";

  // By now, 60 ticks after the two fell silent, the input they had sent ahead is used up.
  // NextInputTick is the first tick not yet sent, so the one before it is the last input that `b`
  // gave.
  const ConfirmedTick& last = a.Client.Log.Ticks.back();
  // Each slot has one bit in the mask: slot 1, for example, is 1u << 1, which is 2.
  EXPECT_EQ(last.ReceivedMask & (1u << b.Slot()), 0u);
  EXPECT_EQ(last.ReceivedMask & (1u << a.Slot()), 1u << a.Slot());
  // b repeats the last input it sent (all its input is repeatable); c's was not repeatable.
  EXPECT_EQ(last.Inputs[b.Slot()], Member::InputFor(b.Slot(), b.NextInputTick - 1));
  EXPECT_TRUE(last.Inputs[c.Slot()].empty());
}

TEST_F(InputRelayTest, ChecksumsAreComparedAndTheDisagreeingSlotIsReported) {
  Member a, b, c;
  std::vector<Member*> all{&a, &b, &c};
  StartMatch(all, Params(3, 10));
  std::size_t fa = 0, fb = 0, fc = 0;
  ASSERT_TRUE(DriveUntil(
      all,
      [&] {
        a.HashAndCheck(fa);
        b.HashAndCheck(fb);
        c.HashAndCheck(fc);
        return a.Client.Log.Ticks.size() >= 45;
      },
      3s));
  // Leaves time for a report still on its way to arrive, so that an empty list means something.
  DriveFor(all, 200ms);
  EXPECT_TRUE(a.Client.Log.Desyncs.empty()) << "equal streams agree";
  // c's frame drifts: its next checksum differs.
  c.StreamHash ^= 0xdead;
  // Thirty more ticks span three checksum intervals, so the changed hash is certain to be due for
  // comparison.
  const std::size_t target = a.Client.Log.Ticks.size() + 30;
  ASSERT_TRUE(DriveUntil(
      all,
      [&] {
        a.HashAndCheck(fa);
        b.HashAndCheck(fb);
        c.HashAndCheck(fc);
        return a.Client.Log.Ticks.size() >= target && !b.Client.Log.Desyncs.empty();
      },
      3s));
  for (Member* m : all) {
    ASSERT_FALSE(m->Client.Log.Desyncs.empty());
    // The second value is a mask of slots. `a` and `b` still agree with each other, so only the
    // bit of `c` may be set.
    EXPECT_EQ(m->Client.Log.Desyncs[0].second, 1u << c.Slot());
    EXPECT_EQ(m->Client.Log.Desyncs[0].first % 10, 0u);
  }
  EXPECT_GE(server->Metrics().Desyncs.load(), 1u);
}

TEST_F(InputRelayTest, ALateJoinerStartsFromAMembersSnapshotAndTheTicksSince) {
  Member a, b, late;
  std::vector<Member*> all{&a, &b};
  StartMatch(all, Params(4));
  ASSERT_TRUE(DriveUntil(
      all, [&] { return a.Client.Log.Ticks.size() >= 40; }, 2s));
  Join(late.Client, "match", Settings(Port(), "v1", "late"));
  ASSERT_TRUE(late.Client.Net.Relay().StartSession(Params(4)));
  std::vector<Member*> everyone{&a, &b, &late};
  // Whoever is asked serves its last confirmed tick as the frame.
  Member* provider = nullptr;
  ASSERT_TRUE(DriveUntil(
      everyone,
      [&] {
        // The condition runs many times; `provider` makes sure that one request is served once.
        // `late` is not in `all`, so it is never used as the source of its own frame.
        for (Member* m : all)
          if (!m->Client.Log.SnapshotRequests.empty() && provider == nullptr) {
            provider = m;
            const std::uint32_t tick = m->Client.Net.Relay().LastConfirmedTick();
            m->Client.Net.Relay().ServeSnapshot(m->Client.Log.SnapshotRequests[0], tick,
                                                Bytes{'f', 'r', 'm'});
          }
        return !late.Client.Log.Snapshots.empty();
      },
      3s));
  ASSERT_TRUE(late.Client.Log.Sessions.at(0).LateJoin);
  EXPECT_EQ(late.Client.Log.Sessions[0].Config, (Bytes{'c', 'f', 'g'}));
  const std::uint8_t lateSlot = late.Slot();
  EXPECT_NE(lateSlot, a.Slot());
  EXPECT_NE(lateSlot, b.Slot());
  const auto [snapshotTick, frame] = late.Client.Log.Snapshots[0];
  EXPECT_EQ(frame, (Bytes{'f', 'r', 'm'}));
  ASSERT_TRUE(DriveUntil(
      everyone, [&] { return late.Client.Log.Ticks.size() >= 60; }, 3s));
  // The joiner's ticks continue the snapshot without a gap and match what the others confirmed.
  const auto& ticks = late.Client.Log.Ticks;
  // The frame stands for the state after snapshotTick, so the next tick to apply is the one after
  // it: a snapshot at tick 41 is followed by tick 42.
  EXPECT_EQ(ticks.front().Tick, snapshotTick + 1);
  for (std::size_t i = 1; i < ticks.size(); ++i)
    ASSERT_EQ(ticks[i].Tick, ticks[i - 1].Tick + 1);
  for (const ConfirmedTick& t : ticks) {
    // `a` has been there from tick 0, so its log can be indexed by tick number. The check skips
    // ticks that the joiner has and `a` has not received yet.
    if (t.Tick < a.Client.Log.Ticks.size()) {
      EXPECT_EQ(t.Inputs, a.Client.Log.Ticks[t.Tick].Inputs) << t.Tick;
    }
  }
  // And its own input now reaches everyone.
  EXPECT_EQ(a.Client.Log.Ticks.back().Inputs[lateSlot],
            Member::InputFor(lateSlot, a.Client.Log.Ticks.back().Tick));
}

TEST_F(InputRelayTest, ARejoinerGetsItsOldSlotBack) {
  Member a, b;
  std::vector<Member*> all{&a, &b};
  // The five seconds are the player's time to live: the place is kept that long, and the rejoin
  // below has to happen within it.
  StartMatch(all, Params(4), 5000);
  ASSERT_TRUE(DriveUntil(
      all, [&] { return a.Client.Log.Ticks.size() >= 20; }, 2s));
  const std::uint8_t slot = b.Slot();
  b.Client.Net.Disconnect();
  ASSERT_TRUE(DriveUntil(
      all, [&] { return !a.Client.Log.Left.empty(); }, 2s));
  // While it is away its slot is filled with no input (its character stands still), not its last one,
  // once the input it had sent ahead is used up.
  const std::size_t leftAt = a.Client.Log.Ticks.size();
  ASSERT_TRUE(DriveUntil(
      {&a}, [&] { return a.Client.Log.Ticks.size() >= leftAt + 20; }, 2s));
  for (std::size_t i = leftAt; i < a.Client.Log.Ticks.size(); ++i) {
    const ConfirmedTick& tick = a.Client.Log.Ticks[i];
    EXPECT_EQ(tick.ActiveMask & (1u << slot), 0u);
    // The first ten ticks may still carry input sent ahead. If the log held 40 ticks at the
    // departure, the slot must be empty from tick 50 on.
    if (i >= leftAt + 10) {
      EXPECT_TRUE(tick.Inputs[slot].empty()) << "tick " << tick.Tick;
    }
  }
  // Clears what was recorded before the departure, so that the checks on sessions and ticks below
  // see only the second visit.
  b.Client.Log = Recorder{};
  ASSERT_TRUE(b.Client.Net.ReconnectAndRejoin());
  ASSERT_TRUE(DriveUntil(
      all, [&] { return b.Client.Net.InRoom(); }, 2s));
  // Rejoining the room does not resume the session by itself; the client has to ask for it again.
  ASSERT_TRUE(b.Client.Net.Relay().StartSession(Params(4)));
  ASSERT_TRUE(DriveUntil(
      all,
      [&] {
        if (!a.Client.Log.SnapshotRequests.empty() && a.Client.Log.SnapshotRequests.size() == 1) {
          a.Client.Net.Relay().ServeSnapshot(a.Client.Log.SnapshotRequests[0],
                                             a.Client.Net.Relay().LastConfirmedTick(), Bytes{1});
          // Raises the count to two, so the condition above no longer holds and the request is not
          // answered again on the next pass.
          a.Client.Log.SnapshotRequests.push_back(0);  // served
        }
        return b.Client.Log.Ticks.size() >= 10;
      },
      3s));
  EXPECT_TRUE(b.Client.Log.Sessions.at(0).LateJoin);
  EXPECT_EQ(b.Slot(), slot);
}

TEST_F(InputRelayTest, WithoutAProviderAYoungSessionIsReplayedFromTheStart) {
  Member a, late;
  std::vector<Member*> all{&a};
  // The player's time to live is 0, but the empty room's is 5000 ms, so room and session outlast
  // the only member.
  StartMatch(all, Params(2), 0, 5000);
  ASSERT_TRUE(DriveUntil(
      all, [&] { return a.Client.Log.Ticks.size() >= 10; }, 2s));
  a.Client.Net.Disconnect();  // nobody left to provide a frame
  ASSERT_TRUE(PumpUntil({&a.Client}, [&] { return !a.Client.Log.Disconnects.empty(); }));
  Join(late.Client, "match", Settings(Port(), "v1", "late"));
  ASSERT_TRUE(late.Client.Net.Relay().StartSession(Params(2)));
  ASSERT_TRUE(DriveUntil(
      {&late}, [&] { return late.Client.Log.Ticks.size() >= 30; }, 3s));
  // A snapshot is reported here as well, but with NO_TICK in place of a tick number: there is no
  // frame to load, and the ticks follow from 0.
  ASSERT_EQ(late.Client.Log.Snapshots.size(), 1u);
  EXPECT_EQ(late.Client.Log.Snapshots[0].first, NO_TICK);
  EXPECT_EQ(late.Client.Log.Ticks.front().Tick, 0u);
}

TEST_F(InputRelayTest, TheStartTimesOutWhenAMemberNeverAsks) {
  Member a, b;
  RoomOptions options = Options(4, true);
  CreateRoom(a.Client, "slow", options, Settings(Port()));
  // StartMatch is not used because it makes every member ask. `b` joins here and never calls
  // StartSession.
  Join(b.Client, "slow", Settings(Port()));
  SessionParams params = Params(2);
  params.StartTimeoutMs = 300;
  ASSERT_TRUE(a.Client.Net.Relay().StartSession(params));
  ASSERT_TRUE(DriveUntil(
      {&a, &b}, [&] { return a.Client.Log.StartTimeouts == 1; }, 2s));
  EXPECT_TRUE(a.Client.Log.Sessions.empty());
  EXPECT_EQ(server->Metrics().StartTimeouts.load(), 1u);
}

TEST_F(InputRelayTest, ARoomWithoutThePluginRefusesASession) {
  Member a;
  CreateRoom(a.Client, "plain", Options(4, false), Settings(Port()));
  // True means only that the request was sent. The refusal comes from the server later and is
  // logged as the end of a session.
  ASSERT_TRUE(a.Client.Net.Relay().StartSession(Params(1)));
  ASSERT_TRUE(DriveUntil(
      {&a}, [&] { return !a.Client.Log.SessionEnds.empty(); }, 2s));
  EXPECT_EQ(a.Client.Log.SessionEnds[0].Code, ReturnCode::NO_RELAY_PLUGIN);
}

TEST_F(InputRelayTest, InputForAnotherSlotIsRefused) {
  Member a, b;
  std::vector<Member*> all{&a, &b};
  // Three slots for two members leave one free for the forger.
  StartMatch(all, Params(3));
  ASSERT_TRUE(DriveUntil(
      all, [&] { return a.Client.Log.Ticks.size() >= 5; }, 2s));
  a.SendsInput = false;  // a's slot is now filled only by what arrives for it
  // The public API always sends the caller's own slot; a raw peer that joined the session late forges a's.
  RawPeer forger(Port());
  ASSERT_TRUE(forger.Connected());
  forger.Send(Hello(PROTOCOL_VERSION, "lattice-test", "v1"));
  RegionMsg region{"eu"};
  forger.Send(Encode(MessageType::SelectRegion, region));
  JoinRoomMsg join{"match"};
  forger.Send(Encode(MessageType::JoinRoom, join));
  // The same values as Params(3), written out because a raw peer has no client to build the
  // message.
  StartSessionMsg start{{'c', 'f', 'g'}, 3, 60, 0, 10000};
  forger.Send(Encode(MessageType::StartSession, start));
  ASSERT_TRUE(DriveUntil(
      all,
      [&] {
        forger.Poll();
        return forger.Has(MessageType::SessionStarted);
      },
      2s));
  SessionStartedMsg started;
  ASSERT_TRUE(Decode(*forger.Find(MessageType::SessionStarted), started));
  // If the two slots were equal, the input below would not be foreign and the test would show
  // nothing.
  ASSERT_NE(started.Slot, a.Slot());

  InputMsg forged{a.Slot(), {}};
  // Starts at the first tick that `a` has not seen confirmed and covers ten, so the forged input
  // is not merely too late for all of them.
  const std::uint32_t from = a.Client.Net.Relay().LastConfirmedTick() + 1;
  for (std::uint32_t t = from; t < from + 10; ++t)
    forged.Inputs.push_back({t, true, Bytes{0xee}});
  forger.Send(Encode(MessageType::Input, forged), CHANNEL_UNRELIABLE, false);
  ASSERT_TRUE(DriveUntil(
      all,
      [&] {
        forger.Poll();
        return forger.Has(MessageType::InputRefused) && a.Client.Log.Ticks.size() >= 30;
      },
      2s));
  CodeMsg refusal;
  ASSERT_TRUE(Decode(*forger.Find(MessageType::InputRefused), refusal));
  EXPECT_EQ(refusal.Code, ReturnCode::NOT_YOUR_SLOT);
  // Looks through every tick, so even a single forged byte that got into the slot of `a` is found.
  for (const ConfirmedTick& t : a.Client.Log.Ticks)
    EXPECT_NE(t.Inputs[a.Slot()], Bytes{0xee}) << t.Tick;
  EXPECT_GE(server->Metrics().RefusedInputs.load(), 1u);
}

TEST_F(InputRelayTest, InputOutsideASessionIsRefused) {
  Member a;
  CreateRoom(a.Client, "idle", Options(4, true), Settings(Port()));
  RawPeer stranger(Port());
  ASSERT_TRUE(stranger.Connected());
  stranger.Send(Hello(PROTOCOL_VERSION, "lattice-test", "v1"));
  RegionMsg region{"eu"};
  stranger.Send(Encode(MessageType::SelectRegion, region));
  JoinRoomMsg join{"idle"};
  stranger.Send(Encode(MessageType::JoinRoom, join));
  // The room has the plugin, but nobody has asked for a session, so no slot belongs to anyone yet.
  InputMsg input{0, {{0, true, Bytes{1}}}};
  // The input goes out on another channel than the join, and ENet keeps order only within a
  // channel. Without this wait it could arrive before the stranger is in the room.
  ASSERT_TRUE(PumpUntil({&a.Client}, [&] {
    stranger.Poll();
    return stranger.Has(MessageType::JoinedRoom);
  }));
  stranger.Send(Encode(MessageType::Input, input), CHANNEL_UNRELIABLE, false);
  ASSERT_TRUE(PumpUntil({&a.Client}, [&] { return server->Metrics().RefusedInputs.load() >= 1; }));
}

}  // namespace
}  // namespace relay::test
