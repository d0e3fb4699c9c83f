/*
 * Has the menu-screens program draw single screens without a window, then checks exit code, size
 * and colours of each picture. RunScreens discards the program's output, so the exit code and the
 * picture are all there is to judge.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/tools/screenshot_check.h"

namespace {

int RunScreens(const std::string& arguments) {
  const std::string command =
      std::string("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 ") +
      MENU_SCREENS + " " + arguments + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MenuScreens, EachScreenIsARealPicture) {
  struct Case {
    std::string Arguments;
    int Width, Height;
  } const cases[] = {
      {"--screen TrophyRoadView", 1280, 720},
      {"--screen UnlockView --milestone 70", 1280, 720},
      {"--screen CharacterSelectionView", 720, 1280},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Arguments);
    // One name serves all cases, because each pass deletes its picture before the next.
    const std::string file =
        (std::filesystem::temp_directory_path() / ("menu-screen-" + std::to_string(::getpid()) + ".png"))
            .string();
    // Stops the test at a failed run, as there may be no picture to read.
    ASSERT_EQ(RunScreens(c.Arguments + " --width " + std::to_string(c.Width) + " --height " +
                         std::to_string(c.Height) + " --screenshot " + file),
              0);
    const auto facts = tools::testing::ReadPicture(file);
    ASSERT_TRUE(facts.Loaded);
    EXPECT_EQ(facts.Width, c.Width);
    EXPECT_EQ(facts.Height, c.Height);
    EXPECT_GT(facts.Colours, 200u) << "the picture is (nearly) blank";
    std::filesystem::remove(file);
  }
  // Milestone 70 is accepted above, so it is the number 11 that brings the usage error.
  EXPECT_EQ(RunScreens("--screen UnlockView --milestone 11 --screenshot /dev/null"), 2);  // no such milestone
}

}  // namespace
