/*
 * Reads a text script, one step per line, into a list of ScriptStep. ParseScript cuts the text
 * into lines, Tokenize splits a line up to its comment, and ReadStep finds the rule for the first
 * word and checks the arguments after it. ReadStep reports a problem as a string, and an empty
 * string means the step was read. The first problem clears the steps gathered so far, so the
 * result holds either the whole script or an error with its line number.
 */
#include "client/app/script.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

namespace client {

namespace {

using lattice::app::Key;
using Kind = ScriptStep::Kind;

// Text holds the characters after escapes are resolved and without the quotes. Quoted must be kept
// beside it because a quoted token is never read as a step name or a number: 5 can be a time-out,
// "5" cannot.
struct Token {
  std::string Text;
  bool Quoted = false;
  size_t Start = 0;  // where the token starts in the line
};

// The tokens of a line up to its comment; false with the reason when a quote is not closed.
bool Tokenize(std::string_view line, std::vector<Token>& tokens, size_t& end, std::string& error) {
  size_t i = 0;
  // `end` marks where the comment begins, or the line's length when there is none; ParseScript
  // cuts the step's source text there.
  end = line.size();
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    // Only a # outside quotes gets here, since the quoted branch consumes its own. It needs no
    // space before it: `click a#b` gives the tokens click and a.
    if (line[i] == '#') {
      end = i;
      return true;
    }
    Token token;
    token.Start = i;
    if (line[i] == '"') {
      token.Quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          token.Text += line[i++];
          continue;
        }
        token.Text += c;
      }
      if (!closed) {
        error = "a quote is not closed";
        return false;
      }
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != '#')
        token.Text += line[i++];
    }
    // An empty pair of quotes still yields a token, which lets a step take an empty text. A
    // closing quote also ends its token without a space: "a"b gives two.
    tokens.push_back(std::move(token));
  }
  return true;
}

std::optional<double> Seconds(const Token& token) {
  if (token.Quoted) return std::nullopt;
  double value = 0;
  const char* first = token.Text.data();
  const char* last = first + token.Text.size();
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // The whole token has to be the number, so `5s` fails because reading stops before the s.
  // from_chars also accepts inf and nan, which isfinite turns away.
  if (ec != std::errc() || ptr != last || !std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

std::optional<int64_t> Count(const Token& token) {
  int64_t value = 0;
  const char* first = token.Text.data();
  const char* last = first + token.Text.size();
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // `1.5` fails because reading stops at the dot, and a value too large for 64 bits fails through
  // ec.
  if (token.Quoted || ec != std::errc() || ptr != last || value < 0) return std::nullopt;
  return value;
}

// The text of tokens [from, to): one quoted token as it is, else the line's characters between them.
std::string TextOf(std::string_view line, const std::vector<Token>& tokens, size_t from, size_t to) {
  // A lone quoted token gives its unescaped text. Otherwise the line is cut from the first token
  // to the last, which keeps the spacing between words: `a  b` keeps both spaces. The cut relies
  // on Text being as long as its source, true only for unquoted tokens, so callers reject a mix
  // with HasQuote first. The range must hold at least one token.
  if (to == from + 1 && tokens[from].Quoted) return tokens[from].Text;
  const size_t start = tokens[from].Start;
  const Token& last = tokens[to - 1];
  return std::string(line.substr(start, last.Start + last.Text.size() - start));
}

bool HasQuote(const std::vector<Token>& tokens, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (tokens[i].Quoted) return true;
  return false;
}

struct StepRule {
  const char* Name;
  Kind Action;
};

constexpr StepRule RULES[] = {
    {"wait", Kind::Wait},
    {"wait-log", Kind::WaitLog},
    {"wait-file", Kind::WaitFile},
    {"click", Kind::Click},
    {"type", Kind::Type},
    {"press", Kind::Press},
    {"key", Kind::Key},
    {"frames", Kind::Frames},
    {"expect", Kind::Expect},
    {"screenshot", Kind::Screenshot},
    {"quit", Kind::Quit},
};

// Reads one step from its tokens; the problem when it does not read.
std::string ReadStep(std::string_view line, const std::vector<Token>& tokens, ScriptStep& step) {
  const std::string& name = tokens[0].Text;
  const StepRule* rule = nullptr;
  for (const StepRule& candidate : RULES)
    if (!tokens[0].Quoted && name == candidate.Name) rule = &candidate;
  if (rule == nullptr)
    return "unknown step '" + name +
           "' (wait, wait-log, wait-file, click, type, press, key, frames, expect, screenshot, quit)";
  step.Action = rule->Action;
  const size_t n = tokens.size();
  // Returns an empty string for a quoted token. An unquoted token has at least one character, so
  // the callers' test for empty means exactly that the path was quoted.
  const auto unquotedPath = [&](size_t index) -> std::string {
    if (tokens[index].Quoted) return {};
    return tokens[index].Text;
  };
  switch (step.Action) {
    case Kind::Wait:
    case Kind::Click:
      // n includes the step's own name, so wait accepts 2 or 3 tokens and click exactly 2. Only
      // wait can therefore reach the time-out below.
      if (n < 2 || n > (step.Action == Kind::Wait ? 3u : 2u))
        return step.Action == Kind::Wait ? "wait takes PATH [TIMEOUT]" : "click takes PATH";
      step.Path = unquotedPath(1);
      if (step.Path.empty()) return "a path is not quoted";
      if (step.Action == Kind::Wait) step.Seconds = ScriptStep::DEFAULT_TIMEOUT;
      if (n == 3) {
        const auto timeout = Seconds(tokens[2]);
        if (!timeout) return "the time-out '" + tokens[2].Text + "' is not a number of seconds";
        step.Seconds = *timeout;
      }
      return {};
    case Kind::WaitLog: {
      if (n < 2) return "wait-log takes TEXT [TIMEOUT]";
      size_t textEnd = n;
      step.Seconds = ScriptStep::DEFAULT_TIMEOUT;
      // The last token counts as a time-out only when a text stands before it. `wait-log score 5`
      // waits 5 seconds for "score", `wait-log 5` looks for "5", and a text that ends in a number
      // needs quotes: `wait-log "score 5"`.
      if (n >= 3) {
        if (const auto timeout = Seconds(tokens[n - 1])) {
          step.Seconds = *timeout;
          textEnd = n - 1;
        }
      }
      // textEnd is 2 when the text is a single token, the one case where it may be quoted.
      if (HasQuote(tokens, 1, textEnd) && textEnd != 2) return "a quoted text stands alone";
      step.Text = TextOf(line, tokens, 1, textEnd);
      if (step.Text.empty()) return "wait-log needs a text";
      return {};
    }
    case Kind::WaitFile: {
      if (n < 2 || n > 3) return "wait-file takes FILE [TIMEOUT]";
      // A file name may be quoted, unlike a node path, so it can contain spaces.
      step.Path = tokens[1].Text;
      if (step.Path.empty()) return "wait-file needs a file name";
      step.Seconds = ScriptStep::DEFAULT_TIMEOUT;
      if (n == 3) {
        const auto timeout = Seconds(tokens[2]);
        if (!timeout) return "the time-out '" + tokens[2].Text + "' is not a number of seconds";
        step.Seconds = *timeout;
      }
      return {};
    }
    case Kind::Type:
    case Kind::Expect:
      if (n < 3) return std::string(rule->Name) + " takes PATH TEXT";
      step.Path = unquotedPath(1);
      if (step.Path.empty()) return "a path is not quoted";
      if (HasQuote(tokens, 2, n) && n != 3) return "a quoted text stands alone";
      // The text may be empty here, unlike in wait-log: `type PATH ""` leaves the field blank.
      step.Text = TextOf(line, tokens, 2, n);
      return {};
    case Kind::Press:
    case Kind::Key:
      if (n < 2 || n > 3)
        return step.Action == Kind::Press ? "press takes INPUT [SECONDS]" : "key takes KEY [SECONDS]";
      // The two steps differ only in their table of names; both end as a key in Held, which the
      // runner treats alike.
      step.Held = step.Action == Kind::Press ? KeyOfInput(tokens[1].Text) : KeyOfName(tokens[1].Text);
      if (step.Held == Key::Unknown)
        return step.Action == Kind::Press
                   ? "unknown input '" + tokens[1].Text + "' (left, right, up, down, jump, dash, push)"
                   : "unknown key '" + tokens[1].Text + "'";
      if (n == 3) {
        const auto seconds = Seconds(tokens[2]);
        if (!seconds) return "'" + tokens[2].Text + "' is not a number of seconds";
        step.Seconds = *seconds;
      }
      return {};
    case Kind::Frames: {
      if (n != 2) return "frames takes N";
      const auto count = Count(tokens[1]);
      if (!count) return "'" + tokens[1].Text + "' is not a number of frames";
      step.Frames = *count;
      return {};
    }
    case Kind::Screenshot:
      if (n != 2) return "screenshot takes FILE";
      step.Path = tokens[1].Text;
      if (step.Path.empty()) return "screenshot needs a file name";
      return {};
    case Kind::Quit:
      if (n != 1) return "quit takes nothing";
      return {};
  }
  return "unknown step";
}

}  // namespace

Key KeyOfInput(std::string_view input) {
  struct Entry {
    std::string_view Name;
    Key Held;
  };
  static constexpr Entry INPUTS[] = {{"left", Key::Left}, {"right", Key::Right}, {"up", Key::Up},
                                     {"down", Key::Down}, {"jump", Key::Space},  {"dash", Key::LeftShift},
                                     {"push", Key::E}};
  for (const Entry& entry : INPUTS)
    if (entry.Name == input) return entry.Held;
  return Key::Unknown;
}

Key KeyOfName(std::string_view name) {
  // Relies on the letter keys following one another in the enum: 'c' becomes Key::A + 2. Capital
  // letters are not matched.
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
    return static_cast<Key>(static_cast<int>(Key::A) + (name[0] - 'a'));
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
    return static_cast<Key>(static_cast<int>(Key::Num0) + (name[0] - '0'));
  // A lone f was already taken as a letter above. `f12` gives Key::F1 + 11, while `f0` and `f13`
  // fall through to the table and come out as Unknown.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    int number = 0;
    const auto [ptr, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), number);
    if (ec == std::errc() && ptr == name.data() + name.size() && number >= 1 && number <= 12)
      return static_cast<Key>(static_cast<int>(Key::F1) + number - 1);
  }
  struct Entry {
    std::string_view Name;
    Key Held;
  };
  static constexpr Entry NAMES[] = {{"kp0", Key::Keypad0},
                                    {"space", Key::Space},
                                    {"return", Key::Return},
                                    {"escape", Key::Escape},
                                    {"tab", Key::Tab}};
  for (const Entry& entry : NAMES)
    if (entry.Name == name) return entry.Held;
  return Key::Unknown;
}

ScriptParse ParseScript(std::string_view text) {
  ScriptParse result;
  int lineNumber = 0;
  size_t position = 0;
  // The <= lets an empty text, or the empty rest after a final newline, pass through once as a
  // blank line. Setting the position to size + 1 then ends the loop.
  while (position <= text.size()) {
    const size_t next = text.find('\n', position);
    std::string_view line =
        text.substr(position, next == std::string_view::npos ? text.size() - position : next - position);
    position = next == std::string_view::npos ? text.size() + 1 : next + 1;
    ++lineNumber;
    // Files with Windows line ends leave a carriage return, which would otherwise end up in
    // step.Source only to be trimmed, and in the line given to Tokenize.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<Token> tokens;
    size_t end = 0;
    std::string problem;
    if (!Tokenize(line, tokens, end, problem)) {
      result.Error = "line " + std::to_string(lineNumber) + ": " + problem;
      result.Steps.clear();
      return result;
    }
    // Blank and comment-only lines add no step, but they were counted, so reported numbers match
    // the script file.
    if (tokens.empty()) continue;
    ScriptStep step;
    step.Line = lineNumber;
    std::string_view source = line.substr(0, end);
    while (!source.empty() && std::isspace(static_cast<unsigned char>(source.back())))
      source.remove_suffix(1);
    while (!source.empty() && std::isspace(static_cast<unsigned char>(source.front())))
      source.remove_prefix(1);
    step.Source = std::string(source);
    // Gets the full line, not the trimmed source, because token offsets count from the line's
    // beginning.
    problem = ReadStep(line, tokens, step);
    if (!problem.empty()) {
      result.Error = "line " + std::to_string(lineNumber) + ": " + problem + ": " + step.Source;
      result.Steps.clear();
      return result;
    }
    result.Steps.push_back(std::move(step));
  }
  return result;
}

}  // namespace client
