/*
 * Checks UI text from the UTF-8 helpers up to the widgets that show and edit it. Helper and parser
 * cases are mostly tables of input and expected result, while the widget cases run on a UiFixture.
 * Labels are painted into the recording painter and its Texts list is compared; typed input is
 * injected first and reaches the selected field in the following Step. Expected widths rest on the
 * painter's fixed advance of half the font size per code point.
 */
#include <gtest/gtest.h>

#include "engine/app/ui/label.h"
#include "engine/app/ui/text.h"
#include "engine/app/ui/widgets.h"
#include "tests/engine/app/ui/ui_fixture.h"

namespace lattice::app::ui {
namespace {

TEST(Utf8Test, CodePointsCountAndCutWholeCharacters) {
  struct Case {
    std::string Text;
    size_t CodePoints;
    size_t PrefixOf2;  // bytes of the first two code points
  };
  const Case cases[] = {
      {"", 0, 0},         {"abc", 3, 2}, {"héllo", 5, 3},  // é is two bytes
      {"日本語", 3, 6},                                    // three bytes each
      {"a😀b", 3, 5},                                       // four-byte emoji
      {"\xE6\x97", 2, 2},                                  // a cut sequence: each byte counts alone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodePointCount(c.Text), c.CodePoints) << c.Text;
    EXPECT_EQ(CodePointPrefix(c.Text, 2), c.PrefixOf2) << c.Text;
  }
  std::string text = "a😀";
  PopCodePoint(text);
  EXPECT_EQ(text, "a");
  // This pop empties the string and the next one runs on empty text, which has to stay empty.
  PopCodePoint(text);
  PopCodePoint(text);
  EXPECT_EQ(text, "");
}

TEST(RichTextTest, ParsesBoldAndColourTagsIntoRuns) {
  const RichText rich = ParseRichText("Go <b>now</b> to <color=#FF0000>red <b>bold</b></color>!");
  EXPECT_EQ(rich.Plain, "Go now to red bold!");
  // An assertion rather than an expectation, because the lines below index Runs up to 4.
  ASSERT_EQ(rich.Runs.size(), 6u);  // "Go ", "now", " to ", "red ", "bold", "!"
  // Begin and End are offsets into Plain, the text without its tags, with End exclusive.
  auto text = [&](const TextRun& run) { return rich.Plain.substr(run.Begin, run.End - run.Begin); };
  EXPECT_EQ(text(rich.Runs[0]), "Go ");
  EXPECT_FALSE(rich.Runs[0].Bold);
  EXPECT_EQ(text(rich.Runs[1]), "now");
  EXPECT_TRUE(rich.Runs[1].Bold);
  EXPECT_EQ(text(rich.Runs[3]), "red ");
  EXPECT_EQ(rich.Runs[3].Tint, Color::Hex(0xFF0000));
  EXPECT_EQ(text(rich.Runs[4]), "bold");
  EXPECT_TRUE(rich.Runs[4].Bold);
  EXPECT_EQ(rich.Runs[4].Tint, Color::Hex(0xFF0000)) << "tags nest";
}

TEST(RichTextTest, ColourForms) {
  struct Case {
    const char* Markup;
    std::optional<Color> Tint;
  };
  // Eight hex digits carry alpha in the last pair, so 80 becomes 0x80. A colour name maps to the
  // UI's own shade, so red is 0xFF4D5E and not FF0000, and quotes around the value are dropped.
  const Case cases[] = {
      {"<color=#36C275>x</color>", Color::Hex(0x36C275)},
      {"<color=#36C27580>x</color>", Color::Hex(0x36C275, 0x80)},
      {"<color=red>x</color>", Color::Hex(0xFF4D5E)},
      {"<color=\"white\">x</color>", Color::Hex(0xFFFFFF)},
  };
  for (const Case& c : cases) {
    const RichText rich = ParseRichText(c.Markup);
    EXPECT_EQ(rich.Plain, "x") << c.Markup;
    ASSERT_EQ(rich.Runs.size(), 1u) << c.Markup;
    EXPECT_EQ(rich.Runs[0].Tint, c.Tint) << c.Markup;
  }
}

TEST(RichTextTest, AnythingButAKnownTagIsText) {
  // Each pair is markup and the plain text expected from it. An opened but unclosed <b> still
  // counts as a tag and vanishes, while a closing tag with nothing open stays as text.
  const char* cases[][2] = {
      {"a < b", "a < b"},
      {"<i>x</i>", "<i>x</i>"},
      {"<color=nope>x</color>", "<color=nope>x</color>"},  // an unknown colour opens nothing
      {"1 <b>2", "1 2"},
      {"</b>x", "</b>x"},
      {"tag <b", "tag <b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseRichText(c[0]).Plain, c[1]) << c[0];
}

TEST(LabelTest, DrawsEachRunInItsStyleAndScalesWithTheScreen) {
  testing::UiFixture ui;
  ui.canvas.SetScreenSize({960, 540});
  Label& label = ui.canvas.Emplace<Label>("Label", "Hi <color=#FF0000>there</color>");
  label.Place({0, 0}, {0, 0}, {800, 100}, {0, 0});
  // Left alignment puts the first run at x = 0, so the x of the second run equals the width of the
  // first: 3 code points * 20 units * 0.5 = 30 pixels.
  label.SetAlignment(Alignment::Left);
  label.SetFontSize(40);
  ui.canvas.PaintTree(ui.painter);
  ASSERT_EQ(ui.painter.Texts.size(), 2u);
  EXPECT_EQ(ui.painter.Texts[0].Text, "Hi ");
  EXPECT_EQ(ui.painter.Texts[1].Text, "there");
  EXPECT_EQ(ui.painter.Texts[1].Style.Fill, Color::Hex(0xFF0000));
  EXPECT_FLOAT_EQ(ui.painter.Texts[0].Style.PixelSize, 20) << "40 reference units on a half-size screen";
  EXPECT_FLOAT_EQ(ui.painter.Texts[1].TopLeft.X, 30) << "after 'Hi ' (60 units = 30 pixels)";
}

TEST(LabelTest, WrapsAtSpacesAndShrinksToFit) {
  testing::UiFixture ui;
  Label& label = ui.canvas.Emplace<Label>("Label", "one two three four");
  label.Place({0, 0}, {0, 0}, {200, 200}, {0, 0});
  label.SetFontSize(40);  // 20 per code point
  label.SetOverflow(TextOverflow::Wrap);
  ui.canvas.PaintTree(ui.painter);
  std::vector<std::string> lines;
  for (const auto& t : ui.painter.Texts)
    lines.push_back(t.Text);
  // "one two" takes 7 * 20 = 140 units and adding " three" would make 260, over the 200 available.
  // "three four" is 10 * 20 = 200, which still fits.
  EXPECT_EQ(lines, (std::vector<std::string>{"one two", "three four"}))
      << "a line may fill the width exactly";

  ui.painter.Clear();
  label.SetOverflow(TextOverflow::ShrinkToFit);
  label.SetMinFontSize(28);
  // On one line at size 40 the text needs 18 * 20 = 360 units, far over 200, so the size has to
  // drop. The checks pin the range and not the exact fitted size.
  label.SetSizeDelta({200, 50});
  ui.canvas.PaintTree(ui.painter);
  EXPECT_LT(label.FittedFontSize(), 40);
  EXPECT_GE(label.FittedFontSize(), 28) << "never below the minimum size";
}

TEST(TextInputTest, TypingBackspaceAndTheCodePointLimit) {
  testing::UiFixture ui;
  TextInput& field = ui.canvas.Emplace<TextInput>("inputField");
  field.Place({0, 0}, {0, 0}, {600, 100}, {0, 0});
  field.SetCharacterLimit(5);
  std::vector<std::string> changes;
  Subscription sub =
      field.OnValueChanged.Subscribe([&](const std::string& text) { changes.push_back(text); });
  std::string submitted;
  Subscription submit = field.OnSubmit.Subscribe([&](const std::string& text) { submitted = text; });
  ui.canvas.Select(&field);

  ui.input.InjectText("日本");  // an IME commits several characters at once
  ui.Step();
  // Two code points are already in the field and the limit is five, so the first three of these
  // four are kept and "!" is dropped.
  ui.input.InjectText("語です!");
  ui.Step();
  EXPECT_EQ(field.Text(), "日本語です") << "cut at five code points, never inside one";
  EXPECT_EQ(CodePointCount(field.Text()), 5u);

  // The key is pressed, handled by one Step and then released, which removes one whole character
  // of three bytes.
  ui.input.InjectKey(Key::Backspace, true);
  ui.Step();
  ui.input.InjectKey(Key::Backspace, false);
  EXPECT_EQ(field.Text(), "日本語で");

  ui.input.InjectText("\n\t");
  ui.Step();
  EXPECT_EQ(field.Text(), "日本語で") << "one line: control characters are dropped";

  ui.input.InjectKey(Key::Return, true);
  ui.Step();
  EXPECT_EQ(submitted, "日本語で");
  EXPECT_EQ(ui.canvas.Selection(), nullptr) << "Return submits and lets go of the field";
  // Three entries show that the dropped control characters and the submit raised no change event,
  // and that the cut text was reported in its final form.
  EXPECT_EQ(changes, (std::vector<std::string>{"日本", "日本語です", "日本語で"}));

  // The limit also holds for text set from code, and lowering it trims what the field already
  // contains.
  field.SetText("abcdefgh");
  EXPECT_EQ(field.Text(), "abcde");
  field.SetCharacterLimit(2);
  EXPECT_EQ(field.Text(), "ab");
}

TEST(TextInputTest, ShowsThePlaceholderOnlyWhileEmpty) {
  testing::UiFixture ui;
  TextInput& field = ui.canvas.Emplace<TextInput>("inputField");
  field.SetPlaceholder("Your name");
  // The child node "Text" shows either the placeholder or the typed text, so the placeholder is
  // read there and not from the field itself.
  EXPECT_EQ(field.FindPath("Text")->DisplayText(), "Your name");
  EXPECT_EQ(field.DisplayText(), "") << "the field's own text is empty";
  field.Type("Bo");
  EXPECT_EQ(field.FindPath("Text")->DisplayText(), "Bo");
  // Two calls clear "Bo"; the third finds the field already empty and must leave it so.
  field.Backspace();
  field.Backspace();
  field.Backspace();
  EXPECT_EQ(field.FindPath("Text")->DisplayText(), "Your name");
}

}  // namespace
}  // namespace lattice::app::ui
