// Haptics: the device's vibration motor (a phone's vibrator, a game pad's rumble). The SDL backend
// (engine/app/sdl/sdl_haptics.h) drives SDL's haptic API where a device has one; RecordingHaptics stands
// in everywhere else, doing nothing but remembering what was asked.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace lattice::app {

class Haptics {
 public:
  virtual ~Haptics() = default;
  virtual std::string_view Name() const = 0;
  // One buzz of the given length.
  virtual void Vibrate(int milliseconds) = 0;
  // The platform's own standard buzz.
  virtual void DefaultVibrate() = 0;
};

// Keeps the most recent requests ("Vibrate 50 ms", "DefaultVibrate") and their total count.
class RecordingHaptics final : public Haptics {
 public:
  static constexpr size_t MAX_KEPT = 256;

  std::string_view Name() const override { return "recording"; }
  void Vibrate(int milliseconds) override { Record("Vibrate " + std::to_string(milliseconds) + " ms"); }
  void DefaultVibrate() override { Record("DefaultVibrate"); }

  const std::deque<std::string>& Calls() const { return calls; }
  size_t Count() const { return count; }
  void Clear() {
    calls.clear();
    count = 0;
  }

 private:
  void Record(std::string call) {
    if (calls.size() == MAX_KEPT) calls.pop_front();
    calls.push_back(std::move(call));
    ++count;
  }

  std::deque<std::string> calls;
  size_t count = 0;
};

}  // namespace lattice::app
