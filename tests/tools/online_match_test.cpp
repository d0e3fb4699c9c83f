// Two players on a running relay-server, each in their own lattice-party process: a regular quick match
// brings them into one room with bots, they play it to the results, and every verified checksum both
// logged agrees. Real time throughout, as the relay keeps it; every wait has a generous time-out.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "client/meta/player_model.h"
#include "engine/app/preference_store.h"
#include "tests/tools/screenshot_check.h"

namespace {

using namespace std::chrono_literals;

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A program run through the shell (which it replaces); stopped when it goes if it still runs.
class Child {
 public:
  explicit Child(const std::string& command) {
    pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (exitCode || pid <= 0) return;
    ::kill(pid, SIGTERM);
    if (!WaitFor(10s)) {
      ::kill(pid, SIGKILL);
      WaitFor(10s);
    }
  }

  // The exit code once it ended within `limit` (-1 for a signal), else nothing.
  std::optional<int> WaitFor(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!exitCode && pid > 0) {
      int status = 0;
      const pid_t ended = ::waitpid(pid, &status, WNOHANG);
      if (ended == pid) {
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      } else if (ended < 0 || std::chrono::steady_clock::now() >= until) {
        break;
      } else {
        std::this_thread::sleep_for(50ms);
      }
    }
    return exitCode;
  }

 private:
  pid_t pid = -1;
  std::optional<int> exitCode;
};

// The port the relay server says it listens on, once its log shows it.
std::optional<int> ListeningPort(const std::filesystem::path& log, std::chrono::seconds limit) {
  const std::regex listening(R"(listening on 127\.0\.0\.1:([0-9]+))");
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    std::smatch found;
    const std::string text = ReadFile(log);
    if (std::regex_search(text, found, listening)) return std::stoi(found[1]);
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

// A player past the tutorial and the first match, so PLAY makes a regular quick match.
void WriteProfile(const std::filesystem::path& dataFolder, const std::string& name) {
  std::filesystem::create_directories(dataFolder);
  std::string problem;
  auto store = lattice::PreferenceStore::Open(dataFolder / lattice::PreferenceStore::FILE_NAME, &problem);
  ASSERT_TRUE(store) << problem;
  lattice::PreferenceStore::SetCurrent(store.get());
  client::PlayerModel::ClearInstance();
  client::PlayerModel& profile = client::PlayerModel::Load();
  profile.TutorialDone = true;
  profile.FirstMatchPlayed = true;
  profile.PlayerName = name;
  EXPECT_TRUE(client::PlayerModel::Save());
  client::PlayerModel::ClearInstance();
  lattice::PreferenceStore::SetCurrent(nullptr);
}

// Tick to checksum, from the "match: verified checksums TICK:CHECKSUM ..." lines of a log.
std::map<uint32_t, std::string> LoggedChecksums(const std::string& log) {
  std::map<uint32_t, std::string> checksums;
  const std::string marker = "match: verified checksums ";
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    std::istringstream pairs(line.substr(at + marker.size()));
    for (std::string pair; pairs >> pair;) {
      const size_t colon = pair.find(':');
      if (colon == std::string::npos) continue;
      checksums[static_cast<uint32_t>(std::stoul(pair.substr(0, colon)))] = pair.substr(colon + 1);
    }
  }
  return checksums;
}

std::string RoomJoined(const std::string& log) {
  std::smatch found;
  return std::regex_search(log, found, std::regex("joined room '([^']+)'")) ? found[1].str() : "";
}

// Ann creates the room and starts it, Bob clicks PLAY once her room exists (within its three seconds
// of waiting for players); Ann finishes the match with the development shortcut, a command both run.
// (The rank it leaves depends on the map drawn: on an elimination map it does not make her the winner.)
constexpr const char* ANN_SCRIPT = R"(wait MainMenuView/Play 120
screenshot ann-menu.png
wait-file bob-menu.png 120
click MainMenuView/Play
wait-log "joined room" 60
screenshot ann-joined.png
wait MatchView/MobileInput 60
frames 600
key kp0
wait CoreResultsView/proceedButton 60
screenshot ann-results.png
quit
)";
constexpr const char* BOB_SCRIPT = R"(wait MainMenuView/Play 120
screenshot bob-menu.png
wait-file ann-joined.png 120
click MainMenuView/Play
wait-log "joined room" 60
wait MatchView/MobileInput 60
wait CoreResultsView/proceedButton 120
screenshot bob-results.png
quit
)";

TEST(OnlineMatch, TwoPlayersOnARelayServerMeetInOneRoomPlayToTheEndAndLogTheSameChecksums) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("online-match-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  struct Cleanup {
    std::filesystem::path Folder;
    ~Cleanup() {
      if (!::testing::Test::HasFailure()) std::filesystem::remove_all(Folder);
    }
  } const cleanup{folder};

  Child server("'" + std::string(RELAY_SERVER) + "' --port 0 --bind 127.0.0.1 2>'" +
               (folder / "server.log").string() + "'");
  const std::optional<int> port = ListeningPort(folder / "server.log", 60s);
  ASSERT_TRUE(port) << ReadFile(folder / "server.log");

  const std::string names[] = {"Ann", "Bob"};
  const char* scripts[] = {ANN_SCRIPT, BOB_SCRIPT};
  std::unique_ptr<Child> players[2];
  for (int i = 0; i < 2; ++i) {
    const std::string id = i == 0 ? "ann" : "bob";
    WriteProfile(folder / (id + "-data"), names[i]);
    std::ofstream(folder / (id + ".script")) << scripts[i];
    players[i] = std::make_unique<Child>(
        "env -C '" + folder.string() + "' LATTICE_DATA_DIR='" + (folder / (id + "-data")).string() +
        "' SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 '" + LATTICE_PARTY +
        "' --server 127.0.0.1:" + std::to_string(*port) + " --script " + id + ".script >'" +
        (folder / (id + ".log")).string() + "' 2>&1");
  }
  std::string logs[2];
  for (int i = 0; i < 2; ++i) {
    const std::optional<int> exit = players[i]->WaitFor(240s);
    logs[i] = ReadFile(folder / (i == 0 ? "ann.log" : "bob.log"));
    EXPECT_EQ(exit, 0) << names[i] << "'s run:\n" << logs[i];
  }
  ASSERT_FALSE(::testing::Test::HasFailure()) << "the server's log:\n" << ReadFile(folder / "server.log");

  EXPECT_FALSE(RoomJoined(logs[0]).empty());
  EXPECT_EQ(RoomJoined(logs[0]), RoomJoined(logs[1])) << "one room for both";
  for (const char* picture : {"ann-results.png", "bob-results.png"}) {
    const auto facts = tools::testing::ReadPicture((folder / picture).string());
    ASSERT_TRUE(facts.Loaded) << picture;
    EXPECT_GT(facts.Colours, 50u) << picture << ": the picture is (nearly) blank";
  }
  const auto ann = LoggedChecksums(logs[0]);
  const auto bob = LoggedChecksums(logs[1]);
  size_t compared = 0;
  for (const auto& [tick, checksum] : ann) {
    const auto other = bob.find(tick);
    if (other == bob.end()) continue;
    EXPECT_EQ(other->second, checksum) << "tick " << tick;
    ++compared;
  }
  EXPECT_GE(compared, 3u) << "Ann logged " << ann.size() << " checksums, Bob " << bob.size();
}

}  // namespace
