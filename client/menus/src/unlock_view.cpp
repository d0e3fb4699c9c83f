/*
 * Builds the reward pop-up and drives its animation. The constructor creates the whole node tree
 * once, with a map layout and a skin layout sharing the same space under one title. Setup turns a
 * trophy-road entry into a RewardLook, switches on the matching layout, fills it and starts the
 * pop-in. Showing and closing are separate from that: OnShowScreen and Close fade the view as a
 * whole, while PlayAnimation scales three nodes inside it, so the two kinds of tween can overlap.
 */
#include "client/menus/unlock_view.h"

#include "client/lobby/message_boxes.h"
#include "client/menus/trophy_road_view.h"
#include "engine/app/ui/theme.h"
#include "engine/app/ui/tweens.h"
#include "framework/services/audio/meta_audio_manager.h"
#include "framework/services/effects/effects.h"

namespace client {

namespace ui = lattice::app::ui;
using Foundry::Proto::AudioClipType;
using Foundry::Proto::MetaAudioManager;
using lattice::app::Color;
using lattice::app::Vec2;

// The tween manager is kept by reference, so it must outlive the view. The asset hook is called
// anew in each Setup, not here, so the database may appear or change later.
UnlockView::UnlockView(lattice::app::TweenManager& tweenManager,
                       std::function<const lattice::AssetDatabase*()> findAssets)
    : UIScreen<UnlockView>("UnlockView"), tweens(tweenManager), assets(std::move(findAssets)) {
  const ui::Theme& theme = ui::CurrentTheme();
  Stretch();
  auto& dim = Emplace<ui::Image>("Dim", ui::ImageKind::Rectangle);
  dim.Stretch();
  dim.SetColor(Color::Hex(0x1B1D2E, 150));

  auto& card = Emplace<ui::Image>("Card", ui::ImageKind::Panel);
  card.Place({0.5f, 0.5f}, {0, 30}, {940, 860}, {0.5f, 0.5f});
  card.SetColor(theme.Panel);
  card.Look().Radius = 48;

  // The field is a plain Node pointer, since the animation only needs a node; the casts below hold
  // because an Image is created here.
  titleContainer = &card.Emplace<ui::Image>("titleContainer", ui::ImageKind::Panel);
  titleContainer->Place({0.5f, 0}, {0, -70}, {860, 150}, {0.5f, 0});
  static_cast<ui::Image*>(titleContainer)->SetColor(theme.Warning);
  static_cast<ui::Image*>(titleContainer)->Look().Radius = 75;
  static_cast<ui::Image*>(titleContainer)->Look().Depth = 10;
  static_cast<ui::Image*>(titleContainer)->Look().DepthColor = ui::Theme::Darker(theme.Warning);
  titleContainer->SetRaycastTarget(false);
  titleLabel = &titleContainer->Emplace<ui::Label>("titleLabel");
  titleLabel->Stretch(30, 0, 30, 6);
  titleLabel->SetStyle(
      {theme.HeadingText + 4, theme.TextOnColor, lattice::app::FontFace::Rounded, 0, theme.Text});
  titleLabel->SetOutline(theme.TextOutline + 1, ui::Theme::Darker(theme.Warning, 0.35f));
  titleLabel->SetAlignment(ui::Alignment::Center);
  titleLabel->SetOverflow(ui::TextOverflow::ShrinkToFit);

  // Along the card's 860 units the title takes -70 to 80, this area 110 to 630 and the OK button
  // 660 to 810. Changing one size or offset eats into the gaps of 30 between them.
  imageContainer = &card.Emplace<ui::Node>("imageContainer");
  imageContainer->Place({0.5f, 0}, {0, 110}, {860, 520}, {0.5f, 0});
  // The glow and stars are added before the two layouts because later siblings draw on top, which
  // keeps the reward in front of them.
  auto& glow = imageContainer->Emplace<ui::Image>("Glow", ui::ImageKind::Circle);
  glow.Place({0.5f, 0.5f}, {0, -40}, {470, 470}, {0.5f, 0.5f});
  glow.SetColor(Color::Hex(0xFFE9A8));
  glow.SetRaycastTarget(false);
  const Vec2 sparkles[] = {{-330, -190}, {320, -150}, {-290, 110}, {350, 90}};
  for (const Vec2 at : sparkles) {
    auto& star = imageContainer->Emplace<ui::Image>("Star");
    star.SetSprite("ui/icons/star");
    star.SetPreserveAspect(true);
    star.SetRaycastTarget(false);
    star.Place({0.5f, 0.5f}, at, {72, 72}, {0.5f, 0.5f});
  }
  const lattice::app::TextStyle prizeStyle{theme.HeadingText, theme.Text, lattice::app::FontFace::Rounded, 0,
                                           theme.Text};

  mapLayout = &imageContainer->Emplace<ui::Node>("mapLayout");
  mapLayout->Stretch();
  unlockMapImage = &mapLayout->Emplace<MapPreviewImage>("unlockMapImage");
  unlockMapImage->Place({0.5f, 0.5f}, {0, -40}, {640, 360}, {0.5f, 0.5f});
  mapPrizeLabel = &mapLayout->Emplace<ui::Label>("mapPrizeLabel");
  mapPrizeLabel->Place({0.5f, 1}, {0, 0}, {800, 90}, {0.5f, 1});
  mapPrizeLabel->SetStyle(prizeStyle);
  mapPrizeLabel->SetAlignment(ui::Alignment::Center);

  skinLayout = &imageContainer->Emplace<ui::Node>("skinLayout");
  skinLayout->Stretch();
  unlockSkinImage = &skinLayout->Emplace<ui::Image>("unlockSkinImage");
  unlockSkinImage->Place({0.5f, 0.5f}, {0, -50}, {380, 380}, {0.5f, 0.5f});
  unlockSkinImage->SetPreserveAspect(true);
  unlockSkinImage->SetRaycastTarget(false);
  skinPrizeLabel = &skinLayout->Emplace<ui::Label>("skinPrizeLabel");
  skinPrizeLabel->Place({0.5f, 1}, {0, 0}, {800, 90}, {0.5f, 1});
  skinPrizeLabel->SetStyle(prizeStyle);
  skinPrizeLabel->SetAlignment(ui::Alignment::Center);

  okButton = &card.Emplace<ui::Button>("Close", "OK");
  okButton->Place({0.5f, 1}, {0, -50}, {420, 150}, {0.5f, 1});
  okButton->SetColors(theme.PrimaryButton());
  if (okButton->Caption() != nullptr) okButton->Caption()->SetFontSize(theme.HeadingText);
  okButton->AddComponent<Foundry::Proto::PressedButtonTransition>(tweens);
  // The handler captures this, so the subscription is handed to Keep and held by the view.
  Keep(okButton->OnClicked.Subscribe([this] { Close(); }));
}

void UnlockView::Setup(const Foundry::Proto::TrophyRoadData& entry) {
  const RewardLook look = LookOfReward(entry, assets ? assets() : nullptr);
  // Exactly one layout is active after this, so whatever an earlier reward left in the other one
  // stays hidden.
  mapLayout->SetActive(look.IsMap);
  skinLayout->SetActive(!look.IsMap);
  if (look.IsMap) {
    titleLabel->SetText(MAP_TITLE);
    mapPrizeLabel->SetText(look.Name);
    unlockMapImage->SetMap(look.Scene, look.PreviewArt);
  } else {
    titleLabel->SetText(CHARACTER_TITLE);
    unlockSkinImage->SetSprite(look.Sprite);
    skinPrizeLabel->SetText(look.Name);
  }
  PlayAnimation();
}

void UnlockView::PlayAnimation() {
  // All three nodes shrink to nothing before the first pop starts; otherwise the button would
  // stand at full size until its turn after 0.6 s. Old tweens are stopped first so that they
  // cannot write over the reset scale. The cast gives the braced list a single element type.
  for (ui::Node* node : {titleContainer, imageContainer, static_cast<ui::Node*>(okButton)}) {
    tweens.KillTarget(node);
    node->SetLocalScale({0, 0});
  }
  MetaAudioManager::Instance().PlaySFX(AudioClipType::UINewCharacter);
  lattice::app::Sequence pops = tweens.CreateSequence();
  // The steps refer to child nodes of this view, so the sequence is tied to the view's lifetime.
  pops.LinkTo(Liveness());
  for (ui::Node* node : {titleContainer, imageContainer, static_cast<ui::Node*>(okButton)})
    pops.Append(ui::TweenScale(tweens, *node, {1, 1}, POP_SECONDS).SetEase(lattice::app::Ease::BackOut));
}

void UnlockView::OnShowScreen(bool) {
  SetAsLastSibling();  // above the screen that opened it
  // Stops a fade still running from Close, whose completion would hide the screen that is being
  // shown again.
  tweens.KillTarget(this);
  Foundry::Proto::UiFader::FadeInSimple(tweens, *this, FADE_IN_SECONDS);
}

void UnlockView::Close() {
  PlayUiClick();
  tweens.KillTarget(this);
  // The screen is hidden only once the fade has completed, so it stays present for those 0.5 s.
  // Another click in that time stops the running fade and starts a new one.
  Foundry::Proto::UiFader::FadeOutSimple(tweens, *this, FADE_OUT_SECONDS).OnComplete([this] {
    HideScreenInstance();
  });
}

}  // namespace client
