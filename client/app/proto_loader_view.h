// ProtoLoader: the start-up scene's screen: the sky, the logo, the title (the environment's display name)
// and the version (the build code), and a line of status while the game data loads. The environment's
// HideStartupTitle hides the title and the version. When the first scene opens the screen fades out
// over it.
//
// Node names: "ProtoLoader", "ProtoLoader/title", "ProtoLoader/version", "ProtoLoader/status".
#pragma once

#include <string_view>

#include "client/lobby/ui_screen.h"
#include "engine/app/tween.h"
#include "engine/app/ui/label.h"

namespace client {

class ProtoLoader : public UIScreen<ProtoLoader> {
 public:
  static constexpr double FADE_OUT_SECONDS = 0.4;

  ProtoLoader(lattice::app::TweenManager& tweens, bool hideTitle);

  static void ShowTitle(std::string_view title, std::string_view version);
  static void ShowStatus(std::string_view status);
  // The first scene is open: the screen fades out and hides.
  static void Finish();

  lattice::app::ui::Label* title = nullptr;
  lattice::app::ui::Label* version = nullptr;
  lattice::app::ui::Label* status = nullptr;

  void OnShowScreen(bool first) override;

 private:
  lattice::app::TweenManager& tweens;
};

}  // namespace client
