/*
 * Follows analytics events from naming and payload conversion, through a queue on disk, to a
 * collector running inside the test, and does the same for crash reports. The beacon is a
 * process-wide singleton: it is configured, initialized, given events and reset, and a later start
 * takes up what the queue file still holds. BeaconTest supplies the folder, collector, web
 * requests and a clock that the test moves, so retry delays need no real waiting. Some tests fork
 * a child that dies by a signal, then check in the parent what reached the disk and what the next
 * start delivers.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include <spdlog/spdlog.h>
#include <stdexcept>
#include "engine/app/log_capture.h"
#include "framework/services/analytics/analytics.h"
#include "framework/services/analytics/analytics_provider_beacon.h"
#include "framework/services/analytics/crash_reporter.h"
#include "tools/analytics-collector/analytics_collector.h"

namespace Foundry::Proto {
namespace {

using Beacon = AnalyticsProviderBeacon;
using Collector = AnalyticsCollector;

TEST(AnalyticsNames, SnakeCase) {
  // A run of capitals counts as one word up to the letter that begins the next, so "HTTPRequest"
  // splits before "Request". A digit stays with the word before it.
  const std::pair<const char*, const char*> cases[] = {
      {"AppStart", "app_start"}, {"InstallSource", "install_source"}, {"DeviceId", "device_id"},
      {"value", "value"},        {"HTTPRequest", "http_request"},     {"Level2Done", "level2_done"}};
  for (const auto& [in, out] : cases)
    EXPECT_EQ(ToSnakeCase(in), out) << in;
}

// Has a field name in common with AppStartPayload but is a different type, to show that one
// matching field does not make a payload fit an event.
struct OtherPayload {
  std::string InstallSource;
  static constexpr auto Fields() { return std::tuple{Field("InstallSource", &OtherPayload::InstallSource)}; }
};

TEST(AnalyticsSend, PayloadBecomesSnakeCaseParametersAndMustFitTheEvent) {
  std::string name;
  AnalyticsParameters parameters;
  ASSERT_TRUE(Analytics::Prepare(ProtoAnalyticsEvents::AppStart, AppStartPayload{"unknown", "Store", "d-1"},
                                 name, parameters));
  EXPECT_EQ(name, "app_start");
  EXPECT_EQ(parameters, (AnalyticsParameters{{"install_source", std::string("unknown")},
                                             {"install_mode", std::string("Store")},
                                             {"device_id", std::string("d-1")}}));
  EXPECT_FALSE(Analytics::Prepare(ProtoAnalyticsEvents::AppStart, OtherPayload{"x"}, name, parameters));
}

// A beacon with its queue in a fresh folder, driven by a scheduler on a clock the test moves.
class BeaconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests from sharing a queue file. The folder is still
    // cleared first, because ids are reused and an old queue would add events to this run.
    folder = std::filesystem::temp_directory_path() /
             ("analytics-test-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(collector.Start());
  }
  void TearDown() override {
    // The beacon was given pointers to this fixture's web requests and scheduler, so it has to go
    // before they are destroyed. The folder is removed last, once nothing uses the queue in it.
    Beacon::Reset();
    collector.Stop();
    std::filesystem::remove_all(folder);
  }
  // A small batch and a first retry after one second let a handful of events show batching and
  // back-off. Since it reads the collector's address, call it after the collector has started.
  Beacon::Settings Settings() const {
    Beacon::Settings settings;
    settings.CollectorUrl = collector.Url();
    settings.QueueFile = folder / AnalyticsQueue::FILE_NAME;
    settings.BatchSize = 4;
    settings.RetryFirstSeconds = 1;
    return settings;
  }
  // The order matters: Initialize works with the settings and pointers that Configure hands over.
  // As the instance is shared, a test that starts a second beacon resets the first one before
  // that.
  Beacon& StartBeacon(Beacon::Settings settings) {
    Beacon& beacon = Beacon::Instance();
    beacon.Configure(std::move(settings), &web, &scheduler);
    beacon.Initialize();
    return beacon;
  }
  // Runs frames until the condition holds or ten seconds of real time pass. The clock moves a tenth of a
  // second a frame, and stands still while a post is on its way (so back-off is counted in test time).
  bool RunUntil(const std::function<bool()>& condition) {
    // Measured on the real clock, because test time stands still during a post and could not end
    // the loop if that post never finished.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // HasInstance is asked first because Instance would create a beacon that the test does not
      // have.
      if (!Beacon::HasInstance() || !Beacon::Instance().PostInFlight()) now += 0.1;
      scheduler.Pump();
      web.WaitForActivity(5);
    }
    return true;
  }
  std::vector<nlohmann::json> Delivered() const {
    std::vector<nlohmann::json> events;
    for (const std::string& text : collector.Events())
      events.push_back(nlohmann::json::parse(text));
    return events;
  }

  std::filesystem::path folder;
  // Must be declared before the scheduler, whose clock reads it, just as the scheduler must come
  // before the web requests that take its address. Members are built in this order and destroyed
  // in reverse.
  double now = 0;
  lattice::Scheduler scheduler{[this] { return now; }};
  lattice::WebRequests web{&scheduler};
  Collector collector;
};

TEST_F(BeaconTest, ValueAndCurrencyGetTheCollectorsNamesToo) {
  struct Case {
    std::string valueName;  // the collector's own name for a value
    AnalyticsParameters sent;
    std::vector<std::string> names;
  };
  // The collector's name is added next to the original, not in its place. It is not added when it
  // equals the original or was sent already, so no name appears twice. A currency and its amount
  // are likewise followed by "_currency" and "_price".
  const Case cases[] = {
      {"_value", {{"value", int64_t{5}}}, {"value", "_value"}},
      {"value", {{"value", int64_t{5}}}, {"value"}},
      {"_value", {{"value", int64_t{5}}, {"_value", int64_t{6}}}, {"value", "_value"}},
      {"_value",
       {{"currency", std::string("EUR")}, {"currency_amount", 1.5}},
       {"currency", "currency_amount", "_currency", "_price"}},
  };
  for (const Case& c : cases) {
    Beacon::Settings settings = Settings();
    settings.ValueParameter = c.valueName;
    Beacon& beacon = StartBeacon(settings);
    beacon.Send("purchase", c.sent);
    std::vector<std::string> names;
    for (const AnalyticsParameter& parameter : beacon.LastEventParameters())
      names.push_back(parameter.Name);
    EXPECT_EQ(names, c.names) << c.valueName;
    // Ends this beacon so that the next case starts one with its own ValueParameter.
    Beacon::Reset();
  }
}

TEST_F(BeaconTest, MoreThanTwentyFiveParametersAreLoggedAndStillSent) {
  lattice::LogCapture log;
  Beacon& beacon = StartBeacon(Settings());
  AnalyticsParameters many;
  // With the extra parameter below this makes 27, two over the limit. The limit leads to a log
  // entry and not to a cut, so p25 arrives too.
  for (int i = 0; i < 26; ++i)
    many.push_back({"p" + std::to_string(i), int64_t{i}});
  // A parameter without a value is not left out: it reaches the collector as an empty text.
  many.push_back({"missing", std::monostate{}});
  beacon.Send("wide", many);
  EXPECT_TRUE(log.Contains("error", "Send Analytics Beacon. Too many parameters. count = 27, max = 25"));
  ASSERT_TRUE(RunUntil([&] { return collector.Events().size() == 1; }));
  const nlohmann::json event = Delivered().front();
  EXPECT_EQ(event["name"], "wide");
  EXPECT_EQ(event["parameters"].size(), 27u);
  EXPECT_EQ(event["parameters"]["p25"], 25);
  EXPECT_EQ(event["parameters"]["missing"], "");
}

TEST_F(BeaconTest, WithoutItsDependenciesNothingIsQueued) {
  lattice::LogCapture log;
  Beacon::Settings settings = Settings();
  // An address that is not http or https makes the beacon unavailable, after which setting a user
  // and sending an event have no effect.
  settings.CollectorUrl = "file:///etc/passwd";
  Beacon& beacon = StartBeacon(settings);
  EXPECT_FALSE(beacon.IsAvailable());
  EXPECT_TRUE(
      log.Contains("error", "Could not resolve all Beacon dependencies: no http(s) collector address"));
  beacon.SetUserId("u");
  beacon.Send("ignored", {});
  EXPECT_EQ(beacon.QueuedEvents(), 0u);
  EXPECT_EQ(beacon.UserId(), "");
}

TEST_F(BeaconTest, EventsQueuedWhileTheCollectorFailsArriveAfterARestartOnce) {
  collector.SetFailure(Collector::Failure::Http500);
  {
    Beacon& beacon = StartBeacon(Settings());
    beacon.SetUserId("player-1");
    for (int i = 0; i < 10; ++i)
      beacon.Send("tick", {{"index", int64_t{i}}});
    // Runs past five seconds of test time, long enough for retries to fail as well. A refused post
    // does not count as a batch.
    ASSERT_TRUE(RunUntil([&] { return collector.Batches() == 0 && now > 5; }));
    EXPECT_EQ(beacon.QueuedEvents(), 10u);
    Beacon::Reset();  // the app closes with everything undelivered
  }
  collector.SetFailure(Collector::Failure::None);
  Beacon& beacon = StartBeacon(Settings());
  // Waits for the post to finish as well as for an empty queue, so the collector's counts are
  // final when they are read.
  ASSERT_TRUE(RunUntil([&] { return beacon.QueuedEvents() == 0 && !beacon.PostInFlight(); }));
  const std::vector<nlohmann::json> events = Delivered();
  ASSERT_EQ(events.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(events[static_cast<size_t>(i)]["parameters"]["index"], i);
    // The user was set on the first beacon only, so the id must have been stored with the event,
    // not added at delivery.
    EXPECT_EQ(events[static_cast<size_t>(i)]["user_id"], "player-1");
  }
  EXPECT_EQ(collector.Duplicates(), 0u);
  // Ten events in batches of at most four need three posts: 4, 4 and 2.
  EXPECT_GE(collector.Batches(), 3u);  // batches of four
}

TEST_F(BeaconTest, FailedPostsBackOffDoublingUpToTheLimit) {
  collector.SetFailure(Collector::Failure::Http500);
  Beacon::Settings settings = Settings();
  settings.RetryMaxSeconds = 4;
  Beacon& beacon = StartBeacon(settings);
  beacon.Send("tick", {});
  // Attempts at 0, then 1, 2 and 4 s later, then every 4 s: six attempts by t = 15.
  ASSERT_TRUE(RunUntil([&] { return now >= 15.05; }));
  EXPECT_EQ(beacon.QueuedEvents(), 1u);
  collector.SetFailure(Collector::Failure::None);
  ASSERT_TRUE(RunUntil([&] { return beacon.QueuedEvents() == 0; }));
  // The next attempt is due at 15 + 4 = 19, and 0.2 allows for two frames. Without the limit the
  // delays would go on doubling and the attempt after 15 would come at 31.
  EXPECT_LE(now, 19.2);
}

TEST_F(BeaconTest, AFullQueueDropsTheOldestAndCountsThem) {
  lattice::LogCapture log;
  collector.SetFailure(Collector::Failure::Http500);
  Beacon::Settings settings = Settings();
  settings.MaxQueuedEvents = 3;
  Beacon& beacon = StartBeacon(settings);
  for (int i = 0; i < 5; ++i)
    beacon.Send("tick", {{"index", int64_t{i}}});
  EXPECT_EQ(beacon.QueuedEvents(), 3u);
  EXPECT_EQ(beacon.DroppedEvents(), 2u);
  // Each event over the limit pushes out one: the fourth send drops index 0 and the fifth drops
  // index 1. The second warning therefore names one event and a total of two.
  EXPECT_TRUE(log.Contains("warning", "dropped the 1 oldest event(s) (2 dropped in all)"));
  collector.SetFailure(Collector::Failure::None);
  ASSERT_TRUE(RunUntil([&] { return beacon.QueuedEvents() == 0 && !beacon.PostInFlight(); }));
  std::vector<int> indices;
  for (const nlohmann::json& event : Delivered())
    indices.push_back(event["parameters"]["index"]);
  EXPECT_EQ(indices, (std::vector<int>{2, 3, 4}));
}

TEST_F(BeaconTest, EventsOfAKilledProcessAreDeliveredByTheNextStart) {
  collector.Stop();  // no server thread while forking
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The child uses its own scheduler and web requests and never pumps a frame, so its events can
    // get no further than the queue file.
    lattice::Scheduler childFrames;
    lattice::WebRequests childWeb(&childFrames);
    Beacon::Settings settings = Settings();
    settings.CollectorUrl = "http://127.0.0.1:9/unreachable";
    Beacon& beacon = Beacon::Instance();
    beacon.Configure(settings, &childWeb, &childFrames);
    beacon.Initialize();
    for (int i = 0; i < 6; ++i)
      beacon.Send("tick", {{"index", int64_t{i}}});
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  // The parent waits for the child to end before it starts a beacon, so the two never use the
  // queue file at the same time.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_TRUE(collector.Start());
  Beacon& beacon = StartBeacon(Settings());
  ASSERT_TRUE(RunUntil([&] { return beacon.QueuedEvents() == 0 && !beacon.PostInFlight(); }));
  // Six deliveries with six different ids show that nothing was lost and nothing was sent twice,
  // although batches of four split the events.
  std::set<std::string> ids;
  for (const nlohmann::json& event : Delivered())
    ids.insert(event["event_id"].get<std::string>());
  EXPECT_EQ(Delivered().size(), 6u);
  EXPECT_EQ(ids.size(), 6u);
}

// A crash writes its report; the next start sends it as one "crash" event and removes the file.
TEST_F(BeaconTest, ACrashLeavesAReportThatTheNextStartSends) {
  // Crash is a plain function pointer, which the lambdas below convert to because they capture
  // nothing.
  struct Case {
    const char* Name;
    void (*Crash)();
    int Signal;
    const char* SignalName;
    const char* Exception;
  };
  const Case cases[] = {
      {"a fatal signal", [] { ::raise(SIGSEGV); }, SIGSEGV, "SIGSEGV", ""},
      // On a thread of its own: the test runner would catch it on this one.
      {"an uncaught exception",
       [] { std::thread([] { throw std::runtime_error("the data ran out"); }).join(); }, SIGABRT, "SIGABRT",
       "the data ran out"},
  };
  collector.Stop();  // no server thread while forking
  std::filesystem::create_directories(folder);
  // Grows with the cases because the collector keeps its events when it is stopped and started
  // again; the second case therefore expects two.
  size_t sent = 0;
  for (const Case& c : cases) {
    const std::filesystem::path report = folder / CrashReporter::FILE_NAME;
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      // Installed before the two log lines, which the report is expected to contain.
      CrashReporter::Install({report, 348, "0.9.0 (abc1234)"});
      spdlog::info("loading the meadow");
      spdlog::warn("the meadow is missing a cloud");
      c.Crash();
      // Reached only if the crash did not end the process. It leaves at once, so the child does
      // not go on to run the rest of the tests, and the signal check in the parent then fails.
      std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.Name;
    EXPECT_EQ(WTERMSIG(status), c.Signal) << c.Name << ": the default action ends the process";

    const auto read = CrashReporter::ReadReport(report);
    ASSERT_TRUE(read.has_value()) << c.Name;
    EXPECT_EQ(read->Signal, c.SignalName) << c.Name;
    EXPECT_EQ(read->BuildCode, 348) << c.Name;
    EXPECT_EQ(read->Version, "0.9.0 (abc1234)") << c.Name;
    EXPECT_EQ(read->Exception, c.Exception) << c.Name;
    // The report holds recent log lines, oldest first, each with its level in brackets.
    EXPECT_NE(read->Log.find("[info] loading the meadow\n[warning] the meadow is missing a cloud"),
              std::string::npos)
        << c.Name << ": " << read->Log;
    EXPECT_FALSE(read->Backtrace.empty()) << c.Name;

    ASSERT_TRUE(collector.Start());
    Beacon& beacon = StartBeacon(Settings());
    // Takes no beacon and uses the shared one, which is why that was started first. The file is
    // gone once the event is handed over, so a second call finds nothing to send.
    ASSERT_TRUE(CrashReporter::SendPendingReport(report)) << c.Name;
    EXPECT_FALSE(std::filesystem::exists(report)) << c.Name;
    EXPECT_FALSE(CrashReporter::SendPendingReport(report)) << c.Name << ": sent once";
    ASSERT_TRUE(RunUntil([&] { return beacon.QueuedEvents() == 0 && !beacon.PostInFlight(); }));
    const auto events = Delivered();
    ASSERT_EQ(events.size(), ++sent) << c.Name << ": one event per crash";
    EXPECT_EQ(events.back()["name"], "crash");
    EXPECT_EQ(events.back()["parameters"]["signal"], c.SignalName);
    EXPECT_EQ(events.back()["parameters"]["build_code"], 348);
    EXPECT_EQ(events.back()["parameters"]["exception"], c.Exception);
    Beacon::Reset();
    // Stopped again before the next case forks, for the same reason as before the loop.
    collector.Stop();
  }
}

TEST(CrashReport, AReportThatDoesNotReadIsNoEvent) {
  const auto folder = std::filesystem::temp_directory_path() / ("crash-report-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  struct Case {
    const char* Name;
    const char* Text;
    bool Reads;
  };
  // The signal line alone makes a report readable. Build and version without it do not, while a
  // report that has just the signal is accepted.
  const Case cases[] = {
      {"empty", "", false},
      {"no signal line", "build: 3\nversion: x\n", false},
      {"the smallest report", "signal: SIGBUS\n", true},
  };
  for (const Case& c : cases) {
    const auto file = folder / "report.txt";
    // The stream is a temporary and closes at the end of this statement, so the text is in the
    // file before it is read.
    std::ofstream(file) << c.Text;
    EXPECT_EQ(CrashReporter::ReadReport(file).has_value(), c.Reads) << c.Name;
  }
  // A file that is not there gives an empty result, not an exception.
  EXPECT_FALSE(CrashReporter::ReadReport(folder / "absent.txt").has_value());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace Foundry::Proto
