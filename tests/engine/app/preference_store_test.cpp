/*
 * Checks that the preference store keeps typed values across reopening, flushes on closing, moves
 * an unreadable file aside and survives a writer being killed during a flush. The tests work on
 * real files in a temporary folder that is removed afterwards. The last test covers the order in
 * which the data directory is chosen.
 */
#include "engine/app/preference_store.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <cstdlib>
#include <fstream>
#include <random>

#include "engine/app/log_capture.h"
#include "engine/app/text_resources.h"

namespace lattice {
namespace {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "prefs-test-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs the string's own writable
    // buffer and not a constant.
    path = mkdtemp(pattern.data());
  }
  // Stores are declared after their TempDir, so they close before the folder is deleted.
  ~TempDir() { std::filesystem::remove_all(path); }
};

std::vector<std::filesystem::path> BrokenFiles(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> broken;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().find(".broken-") != std::string::npos)
      broken.push_back(entry.path());
  }
  return broken;
}

TEST(PreferenceStore, ValuesSurviveAReopenWithTheirTypes) {
  TempDir dir;
  // The folder "sub" does not exist yet, so Open has to create it.
  const auto file = dir.path / "sub" / PreferenceStore::FILE_NAME;
  {
    // The inner scope closes this store before the file is opened again, so the values below must
    // come from disk.
    auto store = PreferenceStore::Open(file);
    ASSERT_TRUE(store);
    store->SetString("PM", "{\"Trophies\":3}");
    store->SetInt("Music", 0);
    store->SetFloat("Volume", 0.25f);
    store->SetInt("gone", 5);
    store->DeleteKey("gone");
    ASSERT_TRUE(store->Save());
    EXPECT_FALSE(store->HasUnsavedChanges());
  }
  auto store = PreferenceStore::Open(file);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->GetString("PM"), "{\"Trophies\":3}");
  EXPECT_EQ(store->GetInt("Music", 1), 0);
  EXPECT_EQ(store->GetFloat("Volume"), 0.25f);
  EXPECT_FALSE(store->HasKey("gone"));
  // A key read as another type counts as absent.
  EXPECT_EQ(store->GetInt("PM", -1), -1);
  EXPECT_EQ(store->GetString("Music", "none"), "none");
  EXPECT_EQ(store->GetFloat("Music", 2.0f), 2.0f);

  store->DeleteAll();
  store->Save();
  // Closes the store first, so the next Open reads what was saved.
  store.reset();
  EXPECT_FALSE(PreferenceStore::Open(file)->HasKey("PM"));
}

TEST(PreferenceStore, UnsavedChangesAreFlushedWhenTheStoreCloses) {
  TempDir dir;
  const auto file = dir.path / PreferenceStore::FILE_NAME;
  // The store is a temporary that is destroyed at the end of this statement, and that is what
  // writes the value.
  PreferenceStore::Open(file)->SetInt("userId", 7);
  EXPECT_EQ(PreferenceStore::Open(file)->GetInt("userId"), 7);
}

TEST(PreferenceStore, AnUnreadableFileIsMovedAsideAndAFreshStoreBegins) {
  TempDir dir;
  const auto file = dir.path / PreferenceStore::FILE_NAME;
  const std::string garbage = "this is not a database, but someone's data all the same\n";
  // The stream is a temporary too, so the text is written out and the file closed before Open
  // reads it.
  std::ofstream(file) << garbage;
  LogCapture log;
  std::string error;
  auto store = PreferenceStore::Open(file, &error);
  ASSERT_TRUE(store) << error;
  EXPECT_FALSE(store->HasKey("PM"));
  EXPECT_TRUE(log.Contains("error", "moved it to"));
  const auto broken = BrokenFiles(dir.path);
  ASSERT_EQ(broken.size(), 1u);
  // The old content must survive unchanged under its new name, so nothing of the user's is lost.
  EXPECT_EQ(ReadTextFile(broken[0]), garbage);
  store->SetString("PM", "{}");
  EXPECT_TRUE(store->Save());
}

TEST(PreferenceStore, AFolderThatCannotBeCreatedIsAnErrorNotACrash) {
  TempDir dir;
  // A plain file stands where a folder is needed, so creating the folder fails whatever rights the
  // user has.
  std::ofstream(dir.path / "plain-file") << "x";
  std::string error;
  EXPECT_EQ(PreferenceStore::Open(dir.path / "plain-file" / "prefs.sqlite3", &error), nullptr);
  EXPECT_NE(error.find("Unable to"), std::string::npos) << error;
}

// A child process rewrites every key with a new generation and flushes, over and over; it is killed at
// a random moment, and the store must then open cleanly holding one complete generation.
TEST(PreferenceStore, AProcessKilledDuringAFlushLeavesOldOrNewValues) {
  TempDir dir;
  const auto file = dir.path / PreferenceStore::FILE_NAME;
  constexpr int KEYS = 64;
  // The fixed seed repeats the same series of random waits on every run; the exact moment of a
  // kill still varies with the machine.
  std::mt19937 random(20240611);
  int lastGeneration = 0;
  // The writer's pace depends on the machine and its load: while rounds end before any flush finished,
  // the writer is given longer, so that kills keep landing in the middle of flushes.
  useconds_t patience = 2000;
  for (int round = 0; round < 60; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child never leaves this block. It ends by the kill or by _exit, which skips destructors,
    // so it cannot delete the parent's temporary folder.
    if (child == 0) {
      auto store = PreferenceStore::Open(file);
      if (!store) _exit(2);
      // Counting goes on from the stored generation, so numbers keep rising from round to round.
      for (int generation = store->GetInt("n0") + 1;; ++generation) {
        for (int k = 0; k < KEYS; ++k) {
          store->SetInt("n" + std::to_string(k), generation);
          // The text depends on the generation: 27 gives 300 times 'b', since 27 % 26 is 1,
          // followed by "27". A mix of two generations would therefore show.
          store->SetString(
              "s" + std::to_string(k),
              std::string(300, static_cast<char>('a' + generation % 26)) + std::to_string(generation));
        }
        if (!store->Save()) _exit(3);
      }
    }
    usleep(patience + static_cast<useconds_t>(random() % 25000));
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so that it no longer holds the file when the parent
    // opens it.
    waitpid(child, &status, 0);
    // An exit code of 2 means that the child could not open the store, and 3 that a flush failed.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with " << WEXITSTATUS(status);

    std::string error;
    auto store = PreferenceStore::Open(file, &error);
    ASSERT_TRUE(store) << error;
    const int generation = store->GetInt("n0");
    // A finished flush must not be undone, so the generation can stay the same but never fall.
    ASSERT_GE(generation, lastGeneration);
    for (int k = 0; k < KEYS; ++k) {
      ASSERT_EQ(store->GetInt("n" + std::to_string(k)), generation) << "round " << round << " key " << k;
      // Generation 0 means that no flush has finished yet, so there are no strings to compare.
      if (generation > 0) {
        ASSERT_EQ(store->GetString("s" + std::to_string(k)),
                  std::string(300, static_cast<char>('a' + generation % 26)) + std::to_string(generation));
      }
    }
    // No progress doubles the wait, from 2000 to 4000 microseconds and on, up to 400000.
    if (generation == lastGeneration) patience = std::min<useconds_t>(patience * 2, 400000);
    lastGeneration = generation;
  }
  // 60 rounds must average more than one finished flush each.
  EXPECT_GT(lastGeneration, 60) << "the writer hardly ever finished a flush: the test shows nothing";
  EXPECT_TRUE(BrokenFiles(dir.path).empty());
}

TEST(ResolveDataDirectory, FlagThenEnvironmentThenXdgThenHome) {
  struct Case {
    const char* flag;
    const char* dataDir;
    const char* xdg;
    const char* home;
    std::filesystem::path expected;
  };
  // The flag and LATTICE_DATA_DIR are used as they are, while the XDG and home folders get the
  // application's name appended.
  const Case cases[] = {
      {"/flag", "/env", "/xdg", "/home/p", "/flag"},
      {"", "/env", "/xdg", "/home/p", "/env"},
      {"", nullptr, "/xdg", "/home/p", "/xdg/game"},
      {"", nullptr, "relative/xdg", "/home/p", "/home/p/.local/share/game"},  // XDG wants absolute paths
      {"", nullptr, nullptr, "/home/p", "/home/p/.local/share/game"},
  };
  auto set = [](const char* name, const char* value) {
    // A null value removes the variable, which is not the same as setting it to nothing.
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  };
  const char* savedHome = std::getenv("HOME");
  // Copied into a string, because the pointer from getenv may stop being valid once HOME is
  // changed.
  const std::string home = savedHome != nullptr ? savedHome : "";
  for (const Case& c : cases) {
    set("LATTICE_DATA_DIR", c.dataDir);
    set("XDG_DATA_HOME", c.xdg);
    set("HOME", c.home);
    // A failed EXPECT does not leave the test, so the environment is still put back below.
    EXPECT_EQ(ResolveDataDirectory("game", c.flag), c.expected);
  }
  unsetenv("LATTICE_DATA_DIR");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace lattice
