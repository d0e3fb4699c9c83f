// sfx-render: writes the game's synthesized effects as WAV files, to listen to them while tuning their
// recipes (framework/services/audio/src/clip_synthesis.cpp).
//   sfx-render DIR      writes DIR/<AudioClipType>.wav for each of the 12 and prints its length and peak
// Exit codes: 0 written, 2 the folder cannot be written.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/services/audio/clip_synthesis.h"

int main(int argc, char** argv) {
  CLI::App app{"Writes the game's synthesized sound effects as WAV files"};
  std::filesystem::path folder;
  app.add_option("folder", folder, "where the .wav files go (made if missing)")->required();
  CLI11_PARSE(app, argc, argv);

  std::error_code error;
  std::filesystem::create_directories(folder, error);
  for (Foundry::Proto::AudioClipType type : Foundry::Proto::ALL_AUDIO_CLIP_TYPES) {
    const lattice::app::PcmSound sound = Foundry::Proto::SynthesizeClip(type);
    const std::filesystem::path file =
        folder / (std::string(Foundry::Proto::AudioClipTypeName(type)) + ".wav");
    const std::vector<uint8_t> bytes = lattice::app::EncodeWave(sound);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "sfx-render: cannot write %s\n", file.string().c_str());
      return 2;
    }
    int peak = 0;
    for (int16_t sample : sound.Samples)
      peak = std::max(peak, std::abs(int{sample}));
    std::printf("%-16s %5.0f ms  peak %5.1f dBFS  %s\n",
                std::string(Foundry::Proto::AudioClipTypeName(type)).c_str(), sound.Seconds() * 1000,
                20 * std::log10(std::max(peak, 1) / 32767.0), file.string().c_str());
  }
  return 0;
}
