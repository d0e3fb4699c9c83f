// AudioClipType: the names of the interface and match sounds. The numbers are fixed (project data and
// callers use them).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace Foundry::Proto {

enum class AudioClipType : int32_t {
  Bling = 0,
  UIClick = 1,  // menu buttons, closing a screen, confirming
  UICollect = 2,
  UINewCharacter = 3,   // the unlock pop-up (characters and maps)
  UIBoop = 4,           // a refused action
  UIFloaterArrive = 5,  // a trophy floater reaching the trophy bar
  PlayerJump = 6,       // the local character's jump
  PlayerDie = 7,
  UIQualify = 8,         // the qualified list
  UIGetEliminated = 9,   // the local player's elimination
  UICountdownTick = 10,  // the start countdown, once per value
  UICountdownGo = 11,
};

inline constexpr std::array<AudioClipType, 12> ALL_AUDIO_CLIP_TYPES = {
    AudioClipType::Bling,           AudioClipType::UIClick,         AudioClipType::UICollect,
    AudioClipType::UINewCharacter,  AudioClipType::UIBoop,          AudioClipType::UIFloaterArrive,
    AudioClipType::PlayerJump,      AudioClipType::PlayerDie,       AudioClipType::UIQualify,
    AudioClipType::UIGetEliminated, AudioClipType::UICountdownTick, AudioClipType::UICountdownGo,
};

std::string_view AudioClipTypeName(AudioClipType type);

}  // namespace Foundry::Proto
