// The fuzz tests' mutations and their length: a short run in CI, a long one from scripts/soak-fuzz
// (LATTICE_FUZZ_SCALE multiplies every loop). A fixed seed keeps failures repeatable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace lattice::fuzz {

inline int Iterations(int base) {
  const char* scale = std::getenv("LATTICE_FUZZ_SCALE");
  const long factor = scale != nullptr ? std::strtol(scale, nullptr, 10) : 1;
  return base * static_cast<int>(factor > 1 ? factor : 1);
}

// One to four random edits of the bytes (any container of bytes or chars): overwrite, insert,
// erase, truncate. The first byte stays, so a message keeps its type.
template <typename Bytes>
void Mutate(Bytes& bytes, std::mt19937_64& random) {
  using Byte = typename Bytes::value_type;
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int e = 0; e < edits && !bytes.empty(); ++e) {
    const std::size_t at = 1 + random() % std::max<std::size_t>(1, bytes.size() - 1);
    switch (random() % 4) {
      case 0:
        bytes[at % bytes.size()] = static_cast<Byte>(random());
        break;
      case 1:
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at % (bytes.size() + 1)),
                     static_cast<Byte>(random()));
        break;
      case 2:
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at % bytes.size()));
        break;
      case 3:
        bytes.resize(at % (bytes.size() + 1));
        break;
    }
  }
}

// JSON-shaped edits on top of Mutate: brackets, quotes, escapes and bytes that are not UTF-8, and now
// and then a run of nesting far past any depth bound.
inline void MutateJson(std::string& text, std::mt19937_64& random) {
  static constexpr const char* PIECES[] = {"[",     "{", "]",    "}",    "\"",    "\\",
                                           ",",     ":", "\xFF", "\xC3", "\\u00", "\\udc00",
                                           "1e999", "-", "null", "\"\":"};
  const int edits = 1 + static_cast<int>(random() % 3);
  for (int e = 0; e < edits; ++e) {
    const std::size_t at = random() % (text.size() + 1);
    if (random() % 16 == 0) {
      const std::size_t depth = 100 + random() % 20000;
      text.insert(at, std::string(depth, random() % 2 == 0 ? '[' : '{'));
    } else if (random() % 2 == 0) {
      text.insert(at, PIECES[random() % (sizeof PIECES / sizeof PIECES[0])]);
    } else {
      Mutate(text, random);
    }
  }
}

}  // namespace lattice::fuzz
