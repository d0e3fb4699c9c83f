// UnlockView: the pop-up that shows a collected trophy-road reward. A map shows "New map unlocked!" with
// the map's preview and display name; a character "New character unlocked!" with its idle picture and
// name. It plays the new-character fanfare (for maps too) and pops in the title, then the picture, then
// the OK button, 0.3 s each; showing fades it in over 0.3 s, OK fades it out over 0.5 s.
//
// Node names: "UnlockView", ".../Card/titleContainer/titleLabel", ".../Card/imageContainer/mapLayout"
// (".../mapLayout/unlockMapImage", ".../mapLayout/mapPrizeLabel"), ".../Card/imageContainer/skinLayout"
// (".../skinLayout/unlockSkinImage", ".../skinLayout/skinPrizeLabel"), "UnlockView/Card/Close" (okButton).
#pragma once

#include <functional>

#include "client/lobby/ui_screen.h"
#include "client/menus/map_preview_image.h"
#include "engine/app/tween.h"
#include "engine/app/ui/image.h"
#include "engine/app/ui/label.h"
#include "engine/app/ui/widgets.h"
#include "engine/ecs/asset_database.h"
#include "framework/data/proto_data.h"

namespace client {

class UnlockView : public UIScreen<UnlockView> {
 public:
  static constexpr double FADE_IN_SECONDS = 0.3;
  static constexpr double FADE_OUT_SECONDS = 0.5;
  static constexpr double POP_SECONDS = 0.3;
  static constexpr const char* MAP_TITLE = "New map unlocked!";
  static constexpr const char* CHARACTER_TITLE = "New character unlocked!";

  // `assets`: where map rewards find their maps (empty: a map shows its scene name and a plain card).
  UnlockView(lattice::app::TweenManager& tweens, std::function<const lattice::AssetDatabase*()> assets);

  void Setup(const Foundry::Proto::TrophyRoadData& trophyRoadData);
  void PlayAnimation();
  void Close();

  lattice::app::ui::Label* titleLabel = nullptr;
  lattice::app::ui::Label* mapPrizeLabel = nullptr;
  lattice::app::ui::Label* skinPrizeLabel = nullptr;
  MapPreviewImage* unlockMapImage = nullptr;
  lattice::app::ui::Image* unlockSkinImage = nullptr;
  lattice::app::ui::Node* titleContainer = nullptr;
  lattice::app::ui::Node* imageContainer = nullptr;
  lattice::app::ui::Button* okButton = nullptr;
  lattice::app::ui::Node* mapLayout = nullptr;
  lattice::app::ui::Node* skinLayout = nullptr;

  void OnShowScreen(bool first) override;

 private:
  lattice::app::TweenManager& tweens;
  std::function<const lattice::AssetDatabase*()> assets;
};

}  // namespace client
