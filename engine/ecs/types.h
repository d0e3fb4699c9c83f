// Small value types of the simulation platform.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace lattice {

// Booleans stored in components and globals take 32 bits: 0 is false, anything else true.
struct Bool32 {
  int32_t Value = 0;

  constexpr Bool32() = default;
  constexpr Bool32(bool b) : Value(b ? 1 : 0) {}  // NOLINT(google-explicit-constructor): reads like a bool
  constexpr operator bool() const { return Value != 0; }  // NOLINT(google-explicit-constructor)
};
static_assert(sizeof(Bool32) == 4);

// A player's slot in the match.
struct PlayerSlot {
  int32_t Index = 0;  // 0..MAX_PLAYER_SLOTS-1

  constexpr bool operator==(const PlayerSlot&) const = default;
  constexpr auto operator<=>(const PlayerSlot&) const = default;
};
static_assert(sizeof(PlayerSlot) == 4);

inline constexpr int MAX_PLAYER_SLOTS = 20;

// A UTF-8 string of fixed capacity stored inline in a record of exactly Bytes bytes: one length byte and
// up to Bytes - 1 bytes of text. Assigning a longer text truncates it at a character boundary.
template <int Bytes>
struct FixedUtf8String {
  static_assert(Bytes >= 2 && Bytes <= 256);
  static constexpr size_t CAPACITY = Bytes - 1;

  uint8_t Length = 0;
  char Data[CAPACITY] = {};

  constexpr std::string_view View() const { return {Data, Length}; }
  void Assign(std::string_view text) {
    size_t length = text.size() < CAPACITY ? text.size() : CAPACITY;
    // Do not cut a multi-byte character: back off over continuation bytes.
    if (length < text.size()) {
      while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80)
        --length;
    }
    std::memset(Data, 0, sizeof(Data));
    std::memcpy(Data, text.data(), length);
    Length = static_cast<uint8_t>(length);
  }
  static FixedUtf8String From(std::string_view text) {
    FixedUtf8String s;
    s.Assign(text);
    return s;
  }
};
static_assert(sizeof(FixedUtf8String<64>) == 64);

}  // namespace lattice
