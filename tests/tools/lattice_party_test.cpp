/*
 * Runs the built game as a child process and judges it by what it leaves behind: exit code,
 * standard error, pictures and saved preferences. RunGame serves checks that need little more than
 * an exit code; GameRun gives a run a folder of its own, so that script, pictures, errors.txt and
 * player data stay together. The exit codes carry meaning: 0 for success, 1 for a script step that
 * failed, 2 for bad usage. The journey tests assert the exit code first, since pictures and
 * profile say little about a run that stopped halfway.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "client/meta/core_results.h"
#include "client/meta/player_model.h"
#include "engine/app/preference_store.h"
#include "framework/data/proto_data_loader.h"
#include "tests/tools/screenshot_check.h"

namespace {

// The shell splits the arguments at spaces, which lets one string carry several flags. Unlike
// GameRun::Game this sets no data folder and stays in the current directory, so output files need
// full paths.
int RunGame(const std::string& arguments) {
  const std::string command = std::string("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ") +
                              LATTICE_PARTY + " " + arguments + " >/dev/null 2>&1";
  // std::system gives a wait status, not an exit code: on Linux an exit with 2 arrives as 512, and
  // WEXITSTATUS gets the 2 back. An end by signal becomes -1, which no test expects.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh folder for one run: its own data folder (a new player) and room for the pictures.
class GameRun {
 public:
  // The process id keeps test processes that run side by side out of each other's folders.
  explicit GameRun(const std::string& name)
      : folder(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    // Process ids come round again, so a leftover folder may bear this name; an old profile in it
    // would make the player no longer new. Removing a folder that does not exist is not an error.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "data");
  }
  // Pictures, errors.txt and profile go with the object, so they must be read while it lives.
  ~GameRun() { std::filesystem::remove_all(folder); }

  // Runs the game in the folder; the exit code, with standard error kept in Errors().
  int Game(const std::string& arguments) const {
    // The cd makes relative picture names in a script, and errors.txt, land in the folder; paths
    // passed in must therefore resolve from there. Leak detection is off because a leak report at
    // exit would replace the exit code being tested.
    const std::string command =
        "cd '" + folder.string() + "' && LATTICE_DATA_DIR='" + (folder / "data").string() +
        "' SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 " + LATTICE_PARTY +
        " " + arguments + " >/dev/null 2>errors.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Each Game call truncates errors.txt, so this covers the latest run. A file that cannot be
  // opened reads as empty text.
  std::string Errors() const {
    std::ifstream file(folder / "errors.txt");
    return {std::istreambuf_iterator<char>(file), {}};
  }
  std::string Write(const std::string& name, const std::string& text) const {
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // game is started on it.
    std::ofstream(folder / name) << text;
    return (folder / name).string();
  }
  // The profile the game saved, as a restart would read it.
  client::PlayerModel SavedProfile() const {
    std::string problem;
    // The store has to outlive Load, which reads through the current-store pointer set below.
    auto store =
        lattice::PreferenceStore::Open(folder / "data" / lattice::PreferenceStore::FILE_NAME, &problem);
    EXPECT_TRUE(store) << problem;
    // The model is a shared instance; without clearing it, Load could hand back a profile cached
    // from another store.
    client::PlayerModel::ClearInstance();
    // The failure is already recorded above. ASSERT cannot be used in a function that returns a
    // value, so an empty profile lets the caller carry on.
    if (!store) return {};
    lattice::PreferenceStore::SetCurrent(store.get());
    // Held by value, so the profile outlives the clearing of the instance and the closing of the
    // store.
    client::PlayerModel profile = client::PlayerModel::Load();
    client::PlayerModel::ClearInstance();
    // The store is destroyed on return, so the global pointer must let go of it first.
    lattice::PreferenceStore::SetCurrent(nullptr);
    return profile;
  }
  const std::filesystem::path folder;
};

std::string TempPicture(const std::string& name) {
  return (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".png"))
      .string();
}

// The picture is taken at 120 and the run goes on to 130, so the exit code also covers the frames
// after the picture. The two cases swap width and height, which shows that --portrait really turns
// the picture.
TEST(LatticeParty, PlaysHeadlessAndItsScreenshotsAreRealPictures) {
  struct Case {
    const char* Name;
    std::string Arguments;
    int Width, Height;
  };
  const std::string landscape = TempPicture("party-landscape");
  const std::string portrait = TempPicture("party-portrait");
  const Case cases[] = {
      {"landscape", "--headless --maps RaceMeadow --max-frames 130 --screenshot 120:" + landscape, 1280, 720},
      {"portrait", "--headless --portrait --maps RaceMeadow --max-frames 130 --screenshot 120:" + portrait,
       720, 1280},
  };
  for (const Case& c : cases) {
    // Every name but "landscape" picks the portrait file, so a further case needs its own choice
    // here.
    const std::string file = std::string(c.Name) == "landscape" ? landscape : portrait;
    EXPECT_EQ(RunGame(c.Arguments), 0) << c.Name;
    const auto facts = tools::testing::ReadPicture(file);
    ASSERT_TRUE(facts.Loaded) << c.Name;
    EXPECT_EQ(facts.Width, c.Width) << c.Name;
    EXPECT_EQ(facts.Height, c.Height) << c.Name;
    // A file of the right size could still hold one flat colour; asking for more than 50 colours
    // rules that out.
    EXPECT_GT(facts.Colours, 50u) << c.Name << ": the picture is (nearly) blank";
    std::filesystem::remove(file);
  }
}

// A new player's journey, scripted: tutorial, name, first match, results, main menu, the next match.
TEST(LatticeParty, AScriptedFirstJourneyEndsInTheMainMenuWithTheTrophiesSaved) {
  const GameRun run("party-journey");
  ASSERT_EQ(run.Game("--headless --script " + std::string(JOURNEY_SCRIPT)), 0) << run.Errors();
  for (const char* picture :
       {"journey-1-tutorial.png", "journey-2-name.png", "journey-3-first-match.png", "journey-4-results.png",
        "journey-5-main-menu.png", "journey-6-next-match.png"}) {
    const auto facts = tools::testing::ReadPicture((run.folder / picture).string());
    ASSERT_TRUE(facts.Loaded) << picture;
    EXPECT_GT(facts.Colours, 50u) << picture << ": the picture is (nearly) blank";
  }
  // Two wins: the first from no trophies, the next from what the first gave.
  Foundry::Proto::ProtoDataLoader::Instance().LoadLocalData();
  const Foundry::Proto::ProtoData& data = *Foundry::Proto::ProtoData::Instance();
  // The expected total comes from the game's own rule and data, so changed trophy tables do not
  // break the test. The gain depends on the trophies held: were the first win worth 30, the second
  // would be looked up at 30 and the two added.
  const int32_t first = client::CoreResults::TrophyGain(data, 0, 1).value_or(0);
  const int32_t next = client::CoreResults::TrophyGain(data, first, 1).value_or(0);
  // value_or turns a missing gain into 0, and 0 + 0 would agree with a profile that never won
  // anything.
  ASSERT_GT(first, 0);
  const client::PlayerModel profile = run.SavedProfile();
  EXPECT_TRUE(profile.TutorialDone);
  EXPECT_TRUE(profile.FirstMatchPlayed);
  EXPECT_EQ(profile.PlayerName.value_or(""), "Ann");
  EXPECT_EQ(profile.Trophies, first + next);
}

// The same first steps through the relay inside the game: the search screen, the tutorial's room of one,
// the first match's room of 20 with bots, the results; in real time, as the relay keeps real time.
TEST(LatticeParty, AnOnlineJourneyQuickMatchesThroughTheRelayInsideTheGame) {
  const GameRun run("party-online");
  ASSERT_EQ(run.Game("--online --script " + std::string(ONLINE_JOURNEY_SCRIPT)), 0) << run.Errors();
  for (const char* picture : {"online-0-tutorial.png", "online-1-first-match.png", "online-2-results.png"}) {
    const auto facts = tools::testing::ReadPicture((run.folder / picture).string());
    ASSERT_TRUE(facts.Loaded) << picture;
    EXPECT_GT(facts.Colours, 50u) << picture << ": the picture is (nearly) blank";
  }
  const client::PlayerModel profile = run.SavedProfile();
  EXPECT_TRUE(profile.TutorialDone);
  EXPECT_TRUE(profile.FirstMatchPlayed);
  // No exact total is worked out here, unlike in the offline journey; whatever the match gave must
  // have been saved.
  EXPECT_GT(profile.Trophies, 0);
}

TEST(LatticeParty, TheCustomGameButtonOpensTheLobbyWhereARoomStartsAMatchWithBots) {
  const GameRun run("party-lobby");
  ASSERT_EQ(run.Game("--online --script " + std::string(ONLINE_LOBBY_SCRIPT)), 0) << run.Errors();
  for (const char* picture : {"lobby-connect.png", "lobby-room.png", "lobby-match.png"}) {
    const auto facts = tools::testing::ReadPicture((run.folder / picture).string());
    ASSERT_TRUE(facts.Loaded) << picture;
    EXPECT_GT(facts.Colours, 50u) << picture << ": the picture is (nearly) blank";
  }
  std::string problem;
  // The game process has ended by now, so this reads what reached the disk. One key is read
  // straight from the store, so neither SetCurrent nor PlayerModel is involved.
  auto store =
      lattice::PreferenceStore::Open(run.folder / "data" / lattice::PreferenceStore::FILE_NAME, &problem);
  ASSERT_TRUE(store) << problem;
  EXPECT_EQ(store->GetString("Lattice.Demo.UIConnect.LastUsername"), "Ann");
}

// Each script gets a fresh folder and so a new player, who starts in MatchView; that is why
// waiting for MainMenuView times out. In the "quit" case the last wait would fail with 1 if it
// were reached, so exit code 0 shows that quit ends the run.
TEST(LatticeParty, AFailedStepNamesItselfAndTheScreensAndABadScriptIsAUsageError) {
  struct Case {
    const char* Name;
    std::string Script;
    int Exit;
    // Text that standard error must contain. An empty string is found at position 0, so it checks
    // nothing.
    std::string Said;
  } const cases[] = {
      {"to its end", "wait MainMenuView/Play 0.1\nframes 2\n", 1,
       "script line 1 failed: 'wait MainMenuView/Play 0.1': waited 0.1 s for MainMenuView/Play to be "
       "visible"},
      {"screens", "wait NoSuchView 0.1\n", 1, "(there is no such node); visible screens: MatchView"},
      {"expect", "wait-log \"match: starting the tutorial\"\nexpect MatchView/Hint/Text Swim\n", 1,
       "script line 2 failed: 'expect MatchView/Hint/Text Swim': expected text 'Swim' in "
       "MatchView/Hint/Text, "
       "which reads '"},
      {"quit", "wait MatchView\nquit\nwait NoSuchView 0.1\n", 0, ""},
      {"bad", "wait MatchView\npress fly\n", 2, "line 2: unknown input 'fly'"},
      {"empty", "# nothing\n", 2, "no steps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const GameRun run("party-script");
    const std::string file = run.Write("steps.script", c.Script);
    EXPECT_EQ(run.Game("--headless --script " + file), c.Exit);
    EXPECT_NE(run.Errors().find(c.Said), std::string::npos) << run.Errors();
  }
  // The loop's last folder is already gone, so the same name can be used again.
  const GameRun run("party-script");
  EXPECT_EQ(run.Game("--headless --script no-such.script"), 2);
  EXPECT_NE(run.Errors().find("cannot read the script no-such.script"), std::string::npos) << run.Errors();
}

// Covers unknown flags, malformed values, flags that contradict each other, and unknown or
// repeated maps. --version is the counterpart that must succeed.
TEST(LatticeParty, UsageErrorsExitWithTwo) {
  EXPECT_EQ(RunGame("--no-such-flag"), 2);
  EXPECT_EQ(RunGame("--screenshot nonsense"), 2);
  EXPECT_EQ(RunGame("--server no-port-here"), 2);
  EXPECT_EQ(RunGame("--online --offline"), 2);
  EXPECT_EQ(RunGame("--offline --server 127.0.0.1:5055"), 2);
  EXPECT_EQ(RunGame("--headless --maps NoSuchMap --max-frames 1"), 2);
  EXPECT_EQ(RunGame("--headless --maps RaceMeadow,RaceMeadow --max-frames 1"), 2);
  EXPECT_EQ(RunGame("--version"), 0);
}

}  // namespace
