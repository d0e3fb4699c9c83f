#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/tools/screenshot_check.h"

namespace {

int RunGame(const std::string& arguments) {
  const std::string command = std::string("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ") +
                              LATTICE_PARTY + " " + arguments + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TempPicture(const std::string& name) {
  return (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".png"))
      .string();
}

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
    const std::string file = std::string(c.Name) == "landscape" ? landscape : portrait;
    EXPECT_EQ(RunGame(c.Arguments), 0) << c.Name;
    const auto facts = tools::testing::ReadPicture(file);
    ASSERT_TRUE(facts.Loaded) << c.Name;
    EXPECT_EQ(facts.Width, c.Width) << c.Name;
    EXPECT_EQ(facts.Height, c.Height) << c.Name;
    EXPECT_GT(facts.Colours, 50u) << c.Name << ": the picture is (nearly) blank";
    std::filesystem::remove(file);
  }
}

TEST(LatticeParty, UsageErrorsExitWithTwo) {
  EXPECT_EQ(RunGame("--no-such-flag"), 2);
  EXPECT_EQ(RunGame("--screenshot nonsense"), 2);
  EXPECT_EQ(RunGame("--server no-port-here"), 2);
  EXPECT_EQ(RunGame("--headless --maps NoSuchMap --max-frames 1"), 2);
  EXPECT_EQ(RunGame("--headless --maps RaceMeadow,RaceMeadow --max-frames 1"), 2);
  EXPECT_EQ(RunGame("--version"), 0);
}

}  // namespace
