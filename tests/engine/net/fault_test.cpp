// Faults: the link simulator itself, a session through loss, delay, duplication and reordering, and
// peers or a server that stall or vanish.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include "engine/net/fault_shim.h"
#include "relay_driver.h"

namespace relay::test {
namespace {

using namespace std::chrono_literals;

// Sends numbered datagrams through a shim to a plain UDP socket and returns the numbers that arrive.
std::vector<std::uint32_t> ThroughShim(const FaultConfig& config, std::uint32_t count) {
  const int sink = ::socket(AF_INET, SOCK_DGRAM, 0);
  // The zeroed port makes bind pick a free one, which getsockname then writes back into `address`.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(sink, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(sink, reinterpret_cast<sockaddr*>(&address), &length);
  FaultShim shim;
  // sin_port is in network byte order, while Start is given the port in host order.
  EXPECT_TRUE(shim.Start(config, "127.0.0.1", ntohs(address.sin_port)));
  const int source = ::socket(AF_INET, SOCK_DGRAM, 0);
  // Keeps the family and the loopback address; just the port is replaced, so datagrams go to the
  // shim instead of straight to the sink.
  sockaddr_in shimAddress = address;
  shimAddress.sin_port = htons(shim.Port());
  for (std::uint32_t i = 0; i < count; ++i) {
    ::sendto(source, &i, sizeof i, 0, reinterpret_cast<sockaddr*>(&shimAddress), sizeof shimAddress);
    std::this_thread::sleep_for(200us);  // keep the order of arrival at the shim fixed
  }
  // Ends the loop below: once 300 ms pass without a datagram, recv returns -1. The value has to
  // stay above the longest delay a caller configures, or late datagrams would be counted as lost.
  timeval wait{0, 300'000};
  ::setsockopt(sink, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::vector<std::uint32_t> got;
  std::uint32_t value = 0;
  // A time-out gives -1, which differs from the expected size of 4 bytes, so the loop stops on
  // silence, on an error and on a datagram of another size.
  while (::recv(sink, &value, sizeof value, 0) == sizeof value)
    got.push_back(value);
  ::close(source);
  ::close(sink);
  return got;
}

TEST(FaultShim, DropsDuplicatesAndReordersRepeatablyForASeed) {
  const FaultConfig config{.DropPercent = 20, .DuplicatePercent = 10, .ReorderPercent = 10, .Seed = 7};
  const auto first = ThroughShim(config, 300);
  const auto second = ThroughShim(config, 300);
  // Multisets compare which numbers arrived and how often, and leave out the order, which is not
  // claimed to repeat.
  std::multiset<std::uint32_t> a(first.begin(), first.end()), b(second.begin(), second.end());
  EXPECT_EQ(a, b) << "the same seed drops and duplicates the same datagrams";
  // Removes the duplicates, which would otherwise hide losses. Of 300 datagrams with 20% dropped
  // about 240 numbers remain, well inside the limits of 190 and 290.
  std::set<std::uint32_t> distinct(first.begin(), first.end());
  EXPECT_LT(distinct.size(), 290u) << "about a fifth is dropped";
  EXPECT_GT(distinct.size(), 190u);
  EXPECT_GT(first.size(), distinct.size()) << "some arrive twice";
  EXPECT_FALSE(std::is_sorted(first.begin(), first.end())) << "some are overtaken";

  const auto otherSeed = ThroughShim({.DropPercent = 20, .Seed = 8}, 300);
  EXPECT_NE(std::set<std::uint32_t>(otherSeed.begin(), otherSeed.end()), distinct);
}

TEST(FaultShim, DelaysByTheConfiguredTime) {
  const auto start = std::chrono::steady_clock::now();
  const auto got = ThroughShim({.DelayMs = 100, .JitterMs = 20}, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
}

// Builds a running session whose clients connect to any given port, either the server's own or
// that of a shim in front of it. When StartMatchThrough has succeeded, each member has a session
// in its log.
class Faults : public LoopbackTest {
 protected:
  // Matchmaking runs on a clean link; `shim` (when given) then turns its faults on for the session.
  void StartMatchThrough(const std::vector<Member*>& members, std::uint16_t port, std::int32_t ttlMs = 0,
                         std::uint16_t checksumInterval = 0, FaultShim* shim = nullptr,
                         const FaultConfig& faults = {}, std::uint32_t clientTimeoutMs = 4000) {
    RoomOptions options = Options(8, true);
    options.PlayerTtlMs = ttlMs;
    ClientSettings settings = Settings(port);
    settings.TimeoutMs = clientTimeoutMs;
    CreateRoom(members[0]->Client, "f", options, settings);
    std::vector<TestClient*> joined{&members[0]->Client};
    for (std::size_t i = 1; i < members.size(); ++i) {
      Join(members[i]->Client, "f", settings, joined);
      joined.push_back(&members[i]->Client);
    }
    // The ASSERT macros return from the function they stand in, so this helper has to stay void.
    ASSERT_TRUE(DriveUntil(
        members, [&] { return members[0]->Client.Net.CurrentRoom()->PlayerCount() == members.size(); }, 3s));
    SessionParams params;
    params.PlayerCount = static_cast<std::uint8_t>(members.size());
    params.ChecksumInterval = checksumInterval;
    // Comes after the room is full but before the session is asked for, so the start requests
    // already cross the faulty link.
    if (shim != nullptr) shim->SetConfig(faults);
    for (Member* m : members)
      ASSERT_TRUE(m->Client.Net.Relay().StartSession(params));
    ASSERT_TRUE(DriveUntil(
        members,
        [&] {
          return std::all_of(members.begin(), members.end(),
                             [](Member* m) { return !m->Client.Log.Sessions.empty(); });
        },
        5s));
  }
};

TEST_F(Faults, ASessionThroughLossDelayDuplicationAndReorderingAgreesEverywhere) {
  // The default time-outs: ENet's reliable back-off can leave a ping unanswered for seconds at 10% loss
  // each way, which must not end a link that is still delivering.
  StartServer({});
  FaultShim shim;
  // With just a seed set the shim forwards cleanly for now. The members must be given shim.Port(),
  // because Port() would lead them past it.
  ASSERT_TRUE(shim.Start({.Seed = 42}, "127.0.0.1", Port()));
  Member a, b, c;
  // The link delays each direction by 100 ms, so a round trip takes about 200 ms, which is 12
  // ticks at 60 a second.
  for (Member* m : {&a, &b, &c})
    m->LeadTicks = 12;  // about the round trip ahead, as a runner would
  std::vector<Member*> all{&a, &b, &c};
  StartMatchThrough(all, shim.Port(), 0, 30, &shim,
                    {.DropPercent = 10,
                     .DelayMs = 100,
                     .JitterMs = 30,
                     .DuplicatePercent = 5,
                     .ReorderPercent = 5,
                     .Seed = 42});
  // Each member's progress through its own tick log. These live outside the condition because it
  // runs many times and each run carries on from the last.
  std::size_t fa = 0, fb = 0, fc = 0;
  ASSERT_TRUE(DriveUntil(
      all,
      [&] {
        a.HashAndCheck(fa);
        b.HashAndCheck(fb);
        c.HashAndCheck(fc);
        return std::all_of(all.begin(), all.end(),
                           [](Member* m) { return m->Client.Log.Ticks.size() >= 240; });
      },
      10s))
      <<
      [&] {
        // The text is built only if the assertion fails, since gtest does not evaluate what is
        // streamed into a passing one.
        std::string text;
        for (Member* m : all)
          text += fmt::format("[ticks {} next {} buffered {} resends {} disconnects {} state {}] ",
                              m->Client.Log.Ticks.size(), m->Client.Net.Relay().LastConfirmedTick(),
                              m->Client.Net.Relay().BufferedTicks(), m->Client.Net.Relay().ResendRequests(),
                              m->Client.Log.Disconnects.size(), static_cast<int>(m->Client.Net.State()));
        return text;
      }();
  // The logs differ in length, but each is known to hold 240 ticks, about four seconds, so indexes
  // below n are valid for all members.
  const std::size_t n = 240;
  for (Member* m : all) {
    const auto& ticks = m->Client.Log.Ticks;
    for (std::size_t i = 0; i < n; ++i) {
      // Index and tick number agree only if no tick is missing, repeated or out of order, whatever
      // the link did to the packets.
      ASSERT_EQ(ticks[i].Tick, i);
      ASSERT_EQ(ticks[i].Inputs, a.Client.Log.Ticks[i].Inputs) << "tick " << i;
    }
    EXPECT_TRUE(m->Client.Log.Desyncs.empty());
    EXPECT_TRUE(m->Client.Log.Disconnects.empty());
  }
  // Redundant input gets through most of the loss.
  std::size_t full = 0;
  // Skips the first second, while the lead settles. That leaves 180 ticks, and more than 135 of
  // them must have had input from all three slots.
  for (std::size_t i = 60; i < n; ++i)
    full += a.Client.Log.Ticks[i].ReceivedMask == 0b111u;
  EXPECT_GT(full, (n - 60) * 3 / 4);
  // Shows that the faults really took place; without them the agreement above would prove little.
  const FaultStats stats = shim.Stats();
  EXPECT_GT(stats.Dropped, 0u);
  EXPECT_GT(stats.Duplicated, 0u);
  EXPECT_GT(stats.Reordered, 0u);
}

TEST_F(Faults, AVanishedClientLeavesTheOthersPlaying) {
  StartServer({.PeerTimeoutMs = 1500});
  Member a, b;
  std::vector<Member*> all{&a, &b};
  CreateRoom(a.Client, "f", Options(8, true), Settings(Port()));
  Join(b.Client, "f", Settings(Port()), {&a.Client});
  // The third player is a bare connection, so that its death can be a socket that goes away silently.
  auto doomed = std::make_unique<RawPeer>(Port());
  ASSERT_TRUE(doomed->Connected());
  // The handshake is written out by hand and the order counts: hello, then region, then room.
  doomed->Send(Hello(PROTOCOL_VERSION, "lattice-test", "v1"));
  RegionMsg region{"eu"};
  doomed->Send(Encode(MessageType::SelectRegion, region));
  JoinRoomMsg join{"f"};
  doomed->Send(Encode(MessageType::JoinRoom, join));
  // DriveUntil services only the members, so the condition itself has to poll the bare connection.
  ASSERT_TRUE(DriveUntil(
      all,
      [&] {
        doomed->Poll();
        return a.Client.Log.Entered.size() == 2;
      },
      2s));
  SessionParams params;
  params.PlayerCount = 3;
  // Carries the same values as `params`, so the bare connection asks for the same session as the
  // two members.
  StartSessionMsg start{params.Config, 3, params.TickRate, 0, params.StartTimeoutMs};
  doomed->Send(Encode(MessageType::StartSession, start));
  for (Member* m : all)
    ASSERT_TRUE(m->Client.Net.Relay().StartSession(params));
  ASSERT_TRUE(DriveUntil(
      all,
      [&] {
        doomed->Poll();
        return a.Client.Log.Ticks.size() >= 30;
      },
      3s));
  EXPECT_EQ(a.Client.Log.Ticks.back().ActiveMask, 0b111u) << "the bare connection holds a live slot";

  doomed.reset();
  const std::size_t before = a.Client.Log.Ticks.size();
  const auto start2 = std::chrono::steady_clock::now();
  ASSERT_TRUE(DriveUntil(
      all, [&] { return a.Client.Log.Left.size() == 1; }, 4s))
      << "the server notices the silence within its peer time-out";
  // The wait lasts about as long as the 1.5 second peer time-out. Around 90 ticks in that time
  // give a rate of 60; a relay that held the clock for the silent slot would fall below 50.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start2).count();
  const double rate = static_cast<double>(a.Client.Log.Ticks.size() - before) / seconds;
  EXPECT_GT(rate, 50.0) << "ticks went on at about the session rate meanwhile";
  // The departure and the ticks are logged separately, so the first tick with the slot cleared may
  // come a little after the Left entry.
  ASSERT_TRUE(DriveUntil(
      all, [&] { return a.Client.Log.Ticks.back().ActiveMask == 0b011u; }, 1s));
  EXPECT_TRUE(a.Client.Log.Disconnects.empty());
}

TEST_F(Faults, ADestroyedClientLeavesAtOnce) {
  Member a;
  auto other = std::make_unique<Member>();
  std::vector<Member*> all{&a, other.get()};
  StartMatchThrough(all, Port());
  const auto start = std::chrono::steady_clock::now();
  other.reset();
  // `all` still holds the address of the destroyed member, so from here on only `a` may be driven.
  ASSERT_TRUE(DriveUntil(
      {&a}, [&] { return a.Client.Log.Left.size() == 1; }, 1s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "no wait for a time-out";
}

// A paused phone app: seven seconds without a word, well within the server's silence limit (and ENet's
// own time-out, which must not be shorter): it keeps its place, and catches up when it comes back.
TEST_F(Faults, AStalledClientDoesNotSlowTheOthersAndCatchesUpAfter) {
  Member a, b, stalled;
  std::vector<Member*> all{&a, &b, &stalled};
  StartMatchThrough(all, Port());
  ASSERT_TRUE(DriveUntil(
      all, [&] { return a.Client.Log.Ticks.size() >= 30; }, 2s));
  const std::size_t before = a.Client.Log.Ticks.size();
  DriveFor({&a, &b}, 7000ms);  // `stalled` is not serviced at all, like a stopped process
  const std::size_t during = a.Client.Log.Ticks.size() - before;
  // Seven seconds at 60 ticks a second make 420, and the limit allows ten fewer.
  EXPECT_GE(during, 410u) << "about 60 ticks a second without the stalled client";
  EXPECT_TRUE(a.Client.Log.Left.empty()) << "seven seconds of silence do not cost the place";
  // The target moves, because `a` goes on receiving ticks meanwhile. It has well over 5 by now, so
  // the unsigned subtraction cannot wrap.
  ASSERT_TRUE(DriveUntil(
      all, [&] { return stalled.Client.Log.Ticks.size() >= a.Client.Log.Ticks.size() - 5; }, 3s));
  // The missed ticks must all have been delivered in order from tick 0; jumping ahead to the
  // present would fail here.
  for (std::size_t i = 0; i < stalled.Client.Log.Ticks.size(); ++i)
    ASSERT_EQ(stalled.Client.Log.Ticks[i].Tick, i);
  EXPECT_TRUE(stalled.Client.Log.Disconnects.empty());
}

TEST_F(Faults, AKilledServerIsReportedAsADisconnectionWithinFiveSeconds) {
  Member a, b;
  std::vector<Member*> all{&a, &b};
  StartMatchThrough(all, Port());
  ASSERT_TRUE(DriveUntil(
      all, [&] { return a.Client.Log.Ticks.size() >= 10; }, 2s));
  // Kill sends the clients no farewell, so they can learn of it only through their own time-out,
  // 4000 ms by the helper's default. The five-second limit below leaves one second on top.
  server->Kill();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(DriveUntil(
      all, [&] { return !a.Client.Log.Disconnects.empty() && !b.Client.Log.Disconnects.empty(); }, 6s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(a.Client.Log.Disconnects[0], DisconnectCause::ServerTimeout);
  EXPECT_EQ(a.Client.Net.State(), ClientState::Disconnected);
  EXPECT_NE(a.Client.Net.LastErrorMessage().find("stopped answering"), std::string::npos)
      << "the cause is told even though the server said nothing: " << a.Client.Net.LastErrorMessage();
  EXPECT_EQ(a.Client.Net.LastDisconnectCause(), DisconnectCause::ServerTimeout);
}

TEST_F(Faults, AConnectionWithoutAServerFailsWithItsCause) {
  TestClient lonely;
  ClientSettings settings = Settings(UnusedUdpPort());
  // Well below the four seconds waited, so the client's own limit decides the outcome.
  settings.TimeoutMs = 1000;
  ASSERT_TRUE(lonely.Net.Connect(settings));
  ASSERT_TRUE(PumpUntil(
      {&lonely}, [&] { return !lonely.Log.Disconnects.empty(); }, 4s));
  EXPECT_EQ(lonely.Log.Disconnects[0], DisconnectCause::ConnectFailed);
  EXPECT_EQ(lonely.Net.LastDisconnectCause(), DisconnectCause::ConnectFailed);
  const std::string& why = lonely.Net.LastErrorMessage();
  // The expected text stops at the colon because the port differs from run to run.
  EXPECT_NE(why.find("no relay server answered at 127.0.0.1:"), std::string::npos) << why;
  EXPECT_NE(why.find("(ConnectFailed)"), std::string::npos) << why;
}

TEST_F(Faults, AStoppedServerTellsItsClientsAtOnce) {
  Member a;
  CreateRoom(a.Client, "s", Options(), Settings(Port()));
  // Unlike Kill, Stop lets the clients know, so the cause is a shutdown and not a time-out.
  server->Stop();
  ASSERT_TRUE(DriveUntil(
      {&a}, [&] { return !a.Client.Log.Disconnects.empty(); }, 2s));
  EXPECT_EQ(a.Client.Log.Disconnects[0], DisconnectCause::ServerShutdown);
}

}  // namespace
}  // namespace relay::test
