// Player names: the blocked-word filter, the random name dice and the name checks of the name screen.
//
// The filter reads its word list from the content resource "text/BlockedWords.txt". A text is reduced
// to its letters before matching: lowercase, the common digit and symbol swaps undone, everything that is
// not a letter dropped and runs of one letter folded to one, so "F u_C k", "FUUUCK" and "sh1t" all match.
#pragma once

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace client {

class ProfanityFilter {
 public:
  static constexpr const char* RESOURCE_NAME = "text/BlockedWords.txt";

  // From the word list's text: one word a line, '#' starts a comment line.
  static ProfanityFilter FromText(std::string_view text);
  // The content's list, loaded on first use; empty (and logged) when the resource is missing.
  static const ProfanityFilter& Default();

  bool ContainsBadWord(std::string_view text) const;
  static std::string Reduce(std::string_view text);
  size_t Size() const { return words.size(); }

 private:
  std::vector<std::string> words;  // reduced
};

class PlayerNames {
 public:
  static constexpr size_t MAX_NAME_LENGTH = 28;  // code points
  static const std::vector<std::string_view>& FunnyAdjectives();
  static const std::vector<std::string_view>& Shapes();

  // An adjective and a shape, each drawn uniformly, joined by a space.
  static std::string GetRandomName(std::mt19937& random);
  // Draws until a name has no blocked word and differs from `current`.
  static std::string GenerateName(std::mt19937& random, std::string_view current,
                                  const ProfanityFilter& filter);

  // The first failed check's message ("Name cannot be empty!", "Name cannot be only whitespace!",
  // "Profanity detected! Bad words not allowed!"), none when the name is fine.
  static std::optional<std::string> Check(std::string_view name, const ProfanityFilter& filter);
  // Trimmed, cut to its first 28 code points, trimmed again.
  static std::string Normalize(std::string_view name);
};

}  // namespace client
