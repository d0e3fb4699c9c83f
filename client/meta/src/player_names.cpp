/*
 * Generates, checks and normalizes player names. The filter brings its word list and the tested
 * text to the same bare form and then searches for substrings, so both sides have to go through
 * Reduce. Trimming and cutting step through UTF-8 code points rather than bytes, which keeps
 * multi-byte characters whole.
 */
#include "client/meta/player_names.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "framework/data/content_resources.h"

namespace client {

namespace {

// Turns look-alike digits and signs into the letter they stand in for and lowercases ASCII
// capitals. Other bytes come back unchanged, and Reduce drops those that are not letters.
char Unswapped(char c) {
  switch (c) {
    case '0':
      return 'o';
    case '1':
    case '!':
    case '|':
      return 'i';
    case '3':
      return 'e';
    case '4':
    case '@':
      return 'a';
    case '5':
    case '$':
      return 's';
    case '7':
    case '+':
      return 't';
    default:
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
}

// ASCII white space and the Unicode spaces a phone keyboard can type (no-break, ideographic, the
// typographic spaces); the byte length of the one at `at`, 0 when none starts there.
size_t SpaceAt(std::string_view text, size_t at) {
  // Positions past the end read as 0, which matches none of the expected bytes, so a sequence cut
  // off by the end of the text is not taken for a space.
  const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && byte(at + 1) == 0xA0) return 2;
  if (c == 0xE3 && byte(at + 1) == 0x80 && byte(at + 2) == 0x80) return 3;
  // These three bytes encode U+2000 to U+200A.
  if (c == 0xE2 && byte(at + 1) == 0x80 && byte(at + 2) >= 0x80 && byte(at + 2) <= 0x8A) return 3;
  return 0;
}

// UTF-8 continuation bytes have the bit form 10xxxxxx: 0xA0 masked gives 0x80 and matches, while
// 'a' (0x61) gives 0x40 and does not.
bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The byte offset where the last code point starts (0 for an empty text).
size_t LastCodePointStart(std::string_view text) {
  size_t at = text.size();
  while (at > 0) {
    --at;
    if (!IsContinuation(text[at])) break;
  }
  return at;
}

// The byte length of the first `count` code points.
size_t CodePointPrefix(std::string_view text, size_t count) {
  size_t at = 0;
  for (size_t n = 0; n < count && at < text.size(); ++n) {
    // The first byte is consumed whatever it is, so the loop moves on even when the text starts
    // with a stray continuation byte.
    ++at;
    while (at < text.size() && IsContinuation(text[at]))
      ++at;
  }
  return at;
}

std::string_view Trim(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t n = SpaceAt(text, begin);
    if (n == 0) break;
    begin += n;
  }
  text.remove_prefix(begin);
  // A space may be up to three bytes long, so the end is trimmed by finding where the last code
  // point starts and testing there.
  while (!text.empty()) {
    const size_t last = LastCodePointStart(text);
    if (SpaceAt(text, last) == 0) break;
    text.remove_suffix(text.size() - last);
  }
  return text;
}

}  // namespace

// Keeps only letters and collapses runs of the same one. "H3ll0 0" becomes "helo": 3 turns into e,
// the second l is skipped, the space is dropped, and the last 0 repeats the o. Dropped characters
// therefore do not separate repeats.
std::string ProfanityFilter::Reduce(std::string_view text) {
  std::string reduced;
  for (char raw : text) {
    const char c = Unswapped(raw);
    if (c < 'a' || c > 'z') continue;
    if (!reduced.empty() && reduced.back() == c) continue;
    reduced.push_back(c);
  }
  return reduced;
}

ProfanityFilter ProfanityFilter::FromText(std::string_view text) {
  ProfanityFilter filter;
  while (!text.empty()) {
    // On a last line without a line break, find returns npos and min turns it into the rest of the
    // text. The second min below keeps the removal within bounds in that case. A trailing carriage
    // return needs no handling, since Reduce drops it.
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.starts_with('#')) continue;
    std::string word = Reduce(line);
    // An empty word would be found in every text and block every name, so lines that reduce to
    // nothing are left out.
    if (!word.empty()) filter.words.push_back(std::move(word));
  }
  return filter;
}

const ProfanityFilter& ProfanityFilter::Default() {
  // Loaded once, on first use, and kept for the rest of the run. A missing list gives a filter
  // without words and is logged that one time.
  static const ProfanityFilter filter = [] {
    std::optional<std::string> text = Foundry::Proto::ContentResources().Load(RESOURCE_NAME);
    if (!text)
      spdlog::error("names: the blocked-word list \"{}\" is missing; no name is blocked", RESOURCE_NAME);
    return FromText(text.value_or(""));
  }();
  return filter;
}

bool ProfanityFilter::ContainsBadWord(std::string_view text) const {
  // The reduced text has no gaps, so a blocked word is also found inside a longer word or spread
  // across spaces and punctuation.
  const std::string reduced = Reduce(text);
  return std::any_of(words.begin(), words.end(),
                     [&](const std::string& word) { return reduced.find(word) != std::string::npos; });
}

const std::vector<std::string_view>& PlayerNames::FunnyAdjectives() {
  static const std::vector<std::string_view> words = {
      "Zany",     "Quirky",  "Wacky",   "Whimsical", "Bizarre", "Absurd",  "Lucid",   "Kooky",   "Fun",
      "Outland",  "Offbeat", "Amusing", "Comical",   "Droll",   "Goofy",   "Silly",   "Bonkers", "Loony",
      "Light",    "Playful", "Cheeky",  "Frolic",    "Fancy",   "Farout",  "Oddball", "Laugh",   "Chuckle",
      "Whacky",   "Zesty",   "Giddy",   "Jovial",    "Jolly",   "Lively",  "Uproar",  "Gleeful", "Jocular",
      "Snickery", "Crazed",  "Clown",   "Daft",      "Dippy",   "Funny",   "Hoot",    "Joke",    "Whimsy",
      "Nonsense", "Giggle",  "Quizz",   "Witty",     "Nutty",   "Odd",     "Curious", "Playful", "Capric",
      "Humor",    "Ironic",  "Zippy",   "Animate",   "Bouncy",  "Chipper", "Peppy",   "Perky",   "Sparkly",
      "Zestful",  "Absurd",  "Outrage", "Marvel",    "Whimsy",  "Freaky",  "Unreal"};
  return words;
}

const std::vector<std::string_view>& PlayerNames::Shapes() {
  static const std::vector<std::string_view> words = {
      "Blob",     "Cube",           "Square",  "Circle",      "Triangle",
      "Cone",     "Ball",           "Pyramid", "Cylinder",    "Rectangular Prism",
      "Sphere",   "Hexagon",        "Diamond", "Torus",       "Octahedron",
      "Pentagon", "Cuboid",         "Ellipse", "Rhombus",     "Prism",
      "Oval",     "Parallelepiped", "Pyramid", "Tetrahedron", "Quadrilateral",
      "Annulus",  "Dodecahedron"};
  return words;
}

std::string PlayerNames::GetRandomName(std::mt19937& random) {
  // Both bounds of the distribution are inclusive, hence the size minus one.
  std::uniform_int_distribution<size_t> adjective(0, FunnyAdjectives().size() - 1);
  std::uniform_int_distribution<size_t> shape(0, Shapes().size() - 1);
  std::string name(FunnyAdjectives()[adjective(random)]);
  name += ' ';
  name += Shapes()[shape(random)];
  return name;
}

std::string PlayerNames::GenerateName(std::mt19937& random, std::string_view current,
                                      const ProfanityFilter& filter) {
  // Draws until a name differs from the current one and passes the filter. It relies on the filter
  // leaving at least one such name.
  for (;;) {
    std::string name = GetRandomName(random);
    if (name != current && !filter.ContainsBadWord(name)) return name;
  }
}

// Returns the message to show, or nullopt when the name is accepted. The empty case is tested
// before the blank one because trimming would make them look the same. Length is not judged here;
// Normalize cuts it.
std::optional<std::string> PlayerNames::Check(std::string_view name, const ProfanityFilter& filter) {
  if (name.empty()) return "Name cannot be empty!";
  if (Trim(name).empty()) return "Name cannot be only whitespace!";
  if (filter.ContainsBadWord(name)) return "Profanity detected! Bad words not allowed!";
  return std::nullopt;
}

std::string PlayerNames::Normalize(std::string_view name) {
  std::string_view trimmed = Trim(name);
  // Trimming first keeps leading spaces from using up the limit. The cut can then fall just after
  // an inner space, so the result is trimmed once more.
  trimmed = trimmed.substr(0, CodePointPrefix(trimmed, MAX_NAME_LENGTH));
  return std::string(Trim(trimmed));
}

}  // namespace client
