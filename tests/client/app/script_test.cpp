/*
 * Feeds text to ParseScript and checks the steps or the error that come back; no step is run.
 * Single lines show how each kind of step fills its fields and defaults, and a longer script shows
 * that line numbers count blank and comment lines. Bad scripts show that one error discards every
 * step, so a caller gets a whole script or none of it.
 */
#include "client/app/script.h"

#include <gtest/gtest.h>

namespace client {
namespace {

using Kind = ScriptStep::Kind;
using lattice::app::Key;

// A number at the end of a wait-log line is its time-out: "match: decided 90" waits 90 s for
// "match: decided". Quotes keep such a number in the text, so "after 90" is searched for whole,
// with the default of 30 s. In the same way a # inside quotes is text, while the one before "the
// fade" starts a comment.
TEST(ScriptTest, StepsReadWithTheirDefaultsCommentsAndQuotes) {
  struct Case {
    const char* Line;
    Kind Action;
    // Text without quotes keeps its inner spaces but loses those at the end; quoted text keeps
    // them all. Inside quotes a backslash lets a quote or another backslash stand as text.
    std::string Path, Text;
    // The waits default to 30 seconds. A press or key step without a time has 0 here, and the
    // runner holds that for one frame.
    double Seconds;
    int64_t Frames;
    // Key::Unknown marks the steps that hold no key. The named inputs of press map to keys, such
    // as jump to Space, while key takes the name of the key itself.
    Key Held;
  } const cases[] = {
      {"wait MainMenuView/Play", Kind::Wait, "MainMenuView/Play", "", 30, 0, Key::Unknown},
      {"  wait SetNameView 2.5   # the fade", Kind::Wait, "SetNameView", "", 2.5, 0, Key::Unknown},
      {"wait-log match: decided", Kind::WaitLog, "", "match: decided", 30, 0, Key::Unknown},
      {"wait-log match: decided 90", Kind::WaitLog, "", "match: decided", 90, 0, Key::Unknown},
      {"wait-log \"after 90\"", Kind::WaitLog, "", "after 90", 30, 0, Key::Unknown},
      {"wait-log \"Eliminated #3\" 5", Kind::WaitLog, "", "Eliminated #3", 5, 0, Key::Unknown},
      {"wait-file other/ready.png", Kind::WaitFile, "other/ready.png", "", 30, 0, Key::Unknown},
      {"wait-file \"ready one.png\" 90", Kind::WaitFile, "ready one.png", "", 90, 0, Key::Unknown},
      {"click CoreResultsView/proceedButton", Kind::Click, "CoreResultsView/proceedButton", "", 0, 0,
       Key::Unknown},
      {"type SetNameView/inputField Ann  Lee ", Kind::Type, "SetNameView/inputField", "Ann  Lee", 0, 0,
       Key::Unknown},
      {"type SetNameView/inputField \"  Bob  \"", Kind::Type, "SetNameView/inputField", "  Bob  ", 0, 0,
       Key::Unknown},
      {"type X \"say \\\"hi\\\" \\\\o\"", Kind::Type, "X", "say \"hi\" \\o", 0, 0, Key::Unknown},
      {"press jump", Kind::Press, "", "", 0, 0, Key::Space},
      {"press right 1.5", Kind::Press, "", "", 1.5, 0, Key::Right},
      {"press dash", Kind::Press, "", "", 0, 0, Key::LeftShift},
      {"press push", Kind::Press, "", "", 0, 0, Key::E},
      {"key kp0", Kind::Key, "", "", 0, 0, Key::Keypad0},
      {"key f12 0.2", Kind::Key, "", "", 0.2, 0, Key::F12},
      {"frames 120", Kind::Frames, "", "", 0, 120, Key::Unknown},
      {"expect CoreResultsView/rankGroup/rankText Your Rank: 1", Kind::Expect,
       "CoreResultsView/rankGroup/rankText", "Your Rank: 1", 0, 0, Key::Unknown},
      {"screenshot \"docs/shot one.png\"", Kind::Screenshot, "docs/shot one.png", "", 0, 0, Key::Unknown},
      {"quit", Kind::Quit, "", "", 0, 0, Key::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    const ScriptParse parsed = ParseScript(c.Line);
    ASSERT_TRUE(parsed.Ok()) << parsed.Error;
    // Fatal, because the next line reads the first step and there must be one.
    ASSERT_EQ(parsed.Steps.size(), 1u);
    const ScriptStep& step = parsed.Steps[0];
    EXPECT_EQ(step.Action, c.Action);
    EXPECT_EQ(step.Path, c.Path);
    EXPECT_EQ(step.Text, c.Text);
    EXPECT_DOUBLE_EQ(step.Seconds, c.Seconds);
    EXPECT_EQ(step.Frames, c.Frames);
    EXPECT_EQ(step.Held, c.Held);
    EXPECT_EQ(step.Line, 1);
  }
}

TEST(ScriptTest, AScriptKeepsItsLinesAndSkipsBlankAndCommentLines) {
  const ScriptParse parsed =
      ParseScript("# the journey\r\n\nwait MainMenuView\r\n   # indented comment\nquit\n");
  ASSERT_TRUE(parsed.Ok()) << parsed.Error;
  ASSERT_EQ(parsed.Steps.size(), 2u);
  EXPECT_EQ(parsed.Steps[0].Line, 3);
  EXPECT_EQ(parsed.Steps[0].Source, "wait MainMenuView");
  EXPECT_EQ(parsed.Steps[1].Line, 5);
  EXPECT_TRUE(ParseScript("").Ok());
}

TEST(ScriptTest, BadScriptsNameTheLineAndTheProblem) {
  struct Case {
    // Some values are refused although they read as numbers: a time-out of -1 or nan, and 1.5 or
    // -3 frames, since frames are counted whole and not below zero.
    const char* Script;
    const char* Error;
  } const cases[] = {
      {"jump", "line 1: unknown step 'jump'"},
      {"wait", "line 1: wait takes PATH [TIMEOUT]"},
      {"wait A 5 6", "wait takes PATH [TIMEOUT]"},
      {"wait A soon", "the time-out 'soon' is not a number of seconds"},
      {"wait A -1", "is not a number of seconds"},
      {"wait A nan", "is not a number of seconds"},
      {"click", "click takes PATH"},
      {"click A B", "click takes PATH"},
      {"wait-log", "wait-log takes TEXT"},
      {"wait-log \"a\" b", "a quoted text stands alone"},
      {"wait-file", "wait-file takes FILE [TIMEOUT]"},
      {"wait-file a.png b.png", "the time-out 'b.png' is not a number of seconds"},
      {"type A", "type takes PATH TEXT"},
      {"expect A", "expect takes PATH TEXT"},
      {"expect \"A\" b", "a path is not quoted"},
      {"press", "press takes INPUT"},
      {"press fly", "unknown input 'fly'"},
      {"press jump 1 2", "press takes INPUT"},
      {"press jump later", "'later' is not a number of seconds"},
      {"key hyper", "unknown key 'hyper'"},
      {"key f13", "unknown key 'f13'"},
      {"frames", "frames takes N"},
      {"frames -3", "'-3' is not a number of frames"},
      {"frames 1.5", "'1.5' is not a number of frames"},
      {"screenshot", "screenshot takes FILE"},
      {"screenshot docs/shot one.png", "screenshot takes FILE"},  // a name with a space is quoted
      {"quit now", "quit takes nothing"},
      {"type A \"unclosed", "a quote is not closed"},
      {"wait A\nwait B\nclick", "line 3: click takes PATH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Script);
    const ScriptParse parsed = ParseScript(c.Script);
    EXPECT_FALSE(parsed.Ok());
    EXPECT_NE(parsed.Error.find(c.Error), std::string::npos) << parsed.Error;
    // In the last row two good lines come before the bad one, and their steps are dropped too.
    EXPECT_TRUE(parsed.Steps.empty());
  }
}

}  // namespace
}  // namespace client
