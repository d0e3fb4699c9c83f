// A screen test driven the way a player drives the game: clicks through the automation hook, frames laid
// out and dispatched, and the interface sounds recorded by name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/lobby/message_boxes.h"
#include "engine/app/input_state.h"
#include "engine/app/recording_audio.h"
#include "engine/app/ui/automation.h"
#include "framework/services/audio/meta_audio_manager.h"
#include "progression_fixture.h"

namespace client {

class MenuFlowTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    canvas.SetScreenSize({1920, 1080});
    Foundry::Proto::MetaAudioSettings settings;
    for (auto type : {Foundry::Proto::AudioClipType::UIClick, Foundry::Proto::AudioClipType::UIBoop,
                      Foundry::Proto::AudioClipType::UINewCharacter}) {
      const std::string name(Foundry::Proto::AudioClipTypeName(type));
      settings.clips.push_back({type, audio.LoadSound(lattice::app::PcmSound{44100, {0, 0}}, name), 1.0f});
    }
    player = Foundry::Proto::MetaAudioManager::Create(audio, settings);
    SetUiClickSound(
        [] { Foundry::Proto::MetaAudioManager::Instance().PlaySFX(Foundry::Proto::AudioClipType::UIClick); });
  }
  void TearDown() override {
    SetUiClickSound({});
    player.reset();
    ScreenTest::TearDown();
  }

  void Frame() {
    canvas.Layout(painter);
    canvas.Dispatch(input);
    clock.Advance(1.0 / 60);
    canvas.Update(clock);
    tweens.Update(clock);
    canvas.Layout(painter);
    input.BeginFrame();
  }
  void Frames(double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 60)
      Frame();
  }
  // Press, a frame, release, a frame: what the app loop's Click(path) does.
  bool Click(std::string_view path) {
    if (!automation.ClickDown(path)) return false;
    Frame();
    automation.ClickUp();
    Frame();
    return true;
  }
  // The interface sounds played since the last call, by clip name.
  std::vector<std::string> Sounds() {
    std::vector<std::string> sounds;
    for (const std::string& call : audio.PlaybackCalls()) {
      if (call.rfind("PlaySound ", 0) == 0) sounds.push_back(call.substr(10, call.find(' ', 10) - 10));
    }
    audio.ClearCalls();
    return sounds;
  }

  lattice::app::NullPainter painter;
  lattice::app::InputState input;
  lattice::app::ui::Automation automation{canvas, input};
  lattice::app::RecordingAudio audio;
  std::unique_ptr<Foundry::Proto::MetaAudioManager> player;
};

}  // namespace client
