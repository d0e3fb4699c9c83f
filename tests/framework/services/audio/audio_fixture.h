// A recording sound device, a preference store (in memory or in a temporary file) made current, and a
// set of clips and two tracks loaded into the device by name.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/app/preference_store.h"
#include "engine/app/recording_audio.h"
#include "framework/services/audio/meta_audio_manager.h"

namespace Foundry::Proto {

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "audio-test-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    OpenStore();
    for (const char* track : {"menu.mid", "match.mid"})
      std::ofstream(folder / track) << "MThd";
    menu = audio.LoadMusic(folder / "menu.mid");
    match = audio.LoadMusic(folder / "match.mid");
    lattice::app::PcmSound blip{44100, {0, 100, 0}};
    click = audio.LoadSound(blip, "UIClick");
    boop = audio.LoadSound(blip, "UIBoop");
    jump = audio.LoadSound(blip, "PlayerJump");
    audio.ClearCalls();
  }
  void TearDown() override {
    lattice::PreferenceStore::SetCurrent(nullptr);
    store.reset();
    std::filesystem::remove_all(folder);
  }
  // Closes the store (flushing it) and opens its file again.
  void OpenStore() {
    store.reset();
    store = lattice::PreferenceStore::Open(folder / lattice::PreferenceStore::FILE_NAME);
    ASSERT_TRUE(store);
    lattice::PreferenceStore::SetCurrent(store.get());
  }
  MetaAudioSettings Settings() const {
    return {.metaMusic = menu,
            .coreMusic = match,
            .clips = {{AudioClipType::UIClick, click, 0.6f},
                      {AudioClipType::UIBoop, boop, 0.7f},
                      {AudioClipType::UIClick, boop, 1.0f}}};  // a second entry of a type is never used
  }

  std::filesystem::path folder;
  std::unique_ptr<lattice::PreferenceStore> store;
  lattice::app::RecordingAudio audio;
  lattice::app::MusicHandle menu = 0, match = 0;
  lattice::app::SoundHandle click = 0, boop = 0, jump = 0;
};

using Calls = std::vector<std::string>;

}  // namespace Foundry::Proto
