/*
 * Plays vibrations through an SDL haptic device and hands them to a RecordingHaptics while none
 * can rumble. OpenSdlHaptics starts SDL's haptic subsystem before it builds SdlHaptics, whose
 * destructor stops it. Both vibrate calls ask Ready first, which keeps the open device, or closes
 * it and scans again, so the choice is made at each call.
 */
#include "engine/app/sdl/sdl_haptics.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

namespace lattice::app {

namespace {

// The length of the platform's "standard" buzz where SDL has none of its own.
constexpr int DEFAULT_VIBRATE_MILLISECONDS = 400;

class SdlHaptics final : public Haptics {
 public:
  ~SdlHaptics() override {
    // The device goes before the subsystem that it was opened from.
    if (device != nullptr) SDL_HapticClose(device);
    SDL_QuitSubSystem(SDL_INIT_HAPTIC);
  }

  std::string_view Name() const override { return device != nullptr ? "sdl" : "none"; }

  void Vibrate(int milliseconds) override {
    if (!Ready()) {
      fallback.Vibrate(milliseconds);
      return;
    }
    if (SDL_HapticRumblePlay(device, 1.0f, static_cast<Uint32>(milliseconds)) != 0) {
      spdlog::warn("haptics: rumble failed: {}", SDL_GetError());
    }
  }

  void DefaultVibrate() override {
    if (!Ready()) {
      fallback.DefaultVibrate();
      return;
    }
    SDL_HapticRumblePlay(device, 1.0f, DEFAULT_VIBRATE_MILLISECONDS);
  }

 private:
  // Opens the first device that can rumble once one is there (a pad may be plugged in later).
  bool Ready() {
    if (device != nullptr) {
      if (SDL_HapticOpened(openedIndex)) return true;
      SDL_HapticClose(device);  // unplugged
      device = nullptr;
    }
    const int count = SDL_NumHaptics();
    for (int index = 0; index < count; ++index) {
      SDL_Haptic* candidate = SDL_HapticOpen(index);
      if (candidate == nullptr) continue;
      // A candidate that opens but fails either rumble test is closed below, so the scan leaves at
      // most one device open.
      if (SDL_HapticRumbleSupported(candidate) == SDL_TRUE && SDL_HapticRumbleInit(candidate) == 0) {
        device = candidate;
        openedIndex = index;
        spdlog::info("haptics: vibrating through {}",
                     SDL_HapticName(index) ? SDL_HapticName(index) : "a device");
        return true;
      }
      SDL_HapticClose(candidate);
    }
    return false;
  }

  SDL_Haptic* device = nullptr;
  int openedIndex = -1;
  RecordingHaptics fallback;
};

}  // namespace

std::unique_ptr<Haptics> OpenSdlHaptics() {
  // Callers get an object even when SDL has no haptics.
  if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) {
    spdlog::info("haptics: unavailable ({}); vibration does nothing", SDL_GetError());
    return std::make_unique<RecordingHaptics>();
  }
  return std::make_unique<SdlHaptics>();
}

}  // namespace lattice::app
