/*
 * Shows the trophy road as a horizontal row of milestone cards. RefreshTrophyRoad rebuilds the row
 * from the profile and the game data, and each card reports its click to the view's Collect. A
 * successful collect opens the unlock screen and rebuilds the row, so cards are replaced and not
 * updated in place. Work that depends on layout is postponed: a card places its trophy pointer in
 * OnFrame, and the view scrolls to its target in Paint, where a painter is available to force the
 * layout.
 */
#include "client/menus/trophy_road_view.h"

#include <algorithm>

#include "client/lobby/message_boxes.h"
#include "client/menus/menu_chrome.h"
#include "client/meta/game_settings.h"
#include "client/meta/map_helper.h"
#include "client/meta/player_model.h"
#include "client/meta/trophy_road.h"
#include "engine/app/ui/canvas.h"
#include "engine/app/ui/layout.h"
#include "engine/app/ui/theme.h"
#include "framework/services/audio/meta_audio_manager.h"
#include "framework/services/effects/effects.h"

namespace client {

namespace ui = lattice::app::ui;
using Foundry::Proto::AudioClipType;
using Foundry::Proto::MetaAudioManager;
using lattice::app::Color;
using lattice::app::Vec2;

namespace {

const Color GOLD = Color::Hex(0xFFB020);
const Color GOLD_LIGHT = Color::Hex(0xFFE9A8);
const Color COLLECTED = Color::Hex(0xE3F7EA);

// Calling an empty std::function throws, so an unset hook is skipped.
void Run(const std::function<void()>& hook) {
  if (hook) hook();
}

ui::Label& AddLabel(ui::Node& parent, std::string name, const lattice::app::TextStyle& style) {
  auto& label = parent.Emplace<ui::Label>(std::move(name));
  label.SetStyle(style);
  label.SetAlignment(ui::Alignment::Center);
  return label;
}

// The reward's picture in one of the two groups: a character sprite, or a map preview.
void ShowReward(ui::Image& sprite, MapPreviewImage& map, const RewardLook& look) {
  // Both visibilities are set on each call, so switching between a character and a map leaves just
  // one picture showing.
  sprite.SetActive(!look.IsMap);
  map.SetActive(look.IsMap);
  if (look.IsMap) {
    map.SetMap(look.Scene, look.PreviewArt);
  } else {
    sprite.SetSprite(look.Sprite);
  }
}

}  // namespace

// Turns a reward entry into what a card needs to draw it. A character reward takes precedence; an
// entry without one is treated as a map.
RewardLook LookOfReward(const Foundry::Proto::TrophyRoadData& entry, const lattice::AssetDatabase* assets) {
  RewardLook look;
  if (entry.RewardsCharacter()) {
    const GameSettings& settings = GameSettings::Instance();
    if (settings.FindCharacter(entry.CharacterRewardId) != nullptr) {
      look.Sprite = settings.GetIdleImage(entry.CharacterRewardId).Name;
      look.Name = settings.GetName(entry.CharacterRewardId);
    } else {
      look.Name = entry.CharacterRewardId;  // not in this build's catalogue: named, drawn as a placeholder
    }
    return look;
  }
  look.IsMap = true;
  look.Scene = entry.MapRewardSceneId;
  // The scene id stays as the name when there is no asset database, no level for the scene, or a
  // level with an empty display name.
  look.Name = entry.MapRewardSceneId;
  if (assets != nullptr) {
    if (const MapEntry map = MapHelper::FindByScene(*assets, entry.MapRewardSceneId); map.Level != nullptr) {
      if (!map.Level->DisplayName.empty()) look.Name = map.Level->DisplayName;
      look.PreviewArt = map.Level->MapPreviewImage;
    }
  }
  return look;
}

// --- Track item ---

TrophyRoadTrackItem::TrophyRoadTrackItem(lattice::app::TweenManager& tweens, int32_t itemMilestone)
    : Button(std::to_string(itemMilestone)), milestone(itemMilestone) {
  const ui::Theme& theme = ui::CurrentTheme();
  // The whole item is a button, but the card and track draw its looks, so its own face is
  // transparent in its four colours.
  const Color clear{0, 0, 0, 0};
  SetColors({clear, clear, clear, clear});
  Look().Shadow = false;
  Look().Depth = 0;
  SetSizeDelta({WIDTH, HEIGHT});
  // Set besides the real size because the row does not resize its children, while the content's
  // width is fitted from preferred sizes.
  Layout().PreferredSize = {WIDTH, HEIGHT};

  // The goal: a trophy and the milestone at the top.
  auto& goal = Emplace<ui::Image>("Goal", ui::ImageKind::Panel);
  goal.Place({0.5f, 0}, {0, 10}, {220, 84}, {0.5f, 0});
  goal.SetColor(theme.Text.WithAlpha(200));
  goal.Look().Radius = 40;
  goal.Look().Shadow = false;
  goal.SetRaycastTarget(false);
  auto& trophy = goal.Emplace<ui::Image>("Trophy");
  trophy.SetSprite("ui/icons/trophy");
  trophy.SetPreserveAspect(true);
  trophy.SetRaycastTarget(false);
  trophy.Place({0, 0.5f}, {22, 0}, {60, 60}, {0, 0.5f});
  goalText =
      &AddLabel(goal, "goalText",
                {theme.HeadingText, theme.TextOnColor, lattice::app::FontFace::Rounded, 0, theme.Text});
  goalText->Place({0, 0.5f}, {88, 0}, {118, 80}, {0, 0.5f});

  // The card with the reward.
  nextGoal = &Emplace<ui::Image>("nextGoal", ui::ImageKind::Panel);
  // The gold frame is created before the card and so lies behind it. At 352x392 against 328x368,
  // and starting 12 higher, it shows 12 units of gold on each side.
  nextGoal->Place({0.5f, 0}, {0, 108}, {352, 392}, {0.5f, 0});
  static_cast<ui::Image*>(nextGoal)->SetColor(GOLD);
  static_cast<ui::Image*>(nextGoal)->Look().Radius = 40;
  nextGoal->SetRaycastTarget(false);
  card = &Emplace<ui::Image>("Card", ui::ImageKind::Panel);
  card->Place({0.5f, 0}, {0, 120}, {328, 368}, {0.5f, 0});
  card->SetColor(theme.Panel);
  card->Look().Radius = 30;
  card->SetRaycastTarget(false);

  // The card has two alternative groups, each with its own sprite and map picture. Setup fills
  // both and shows one.
  notCollectableGroup = &card->Emplace<ui::Node>("notCollectableGroup");
  notCollectableGroup->Stretch();
  iconImage = &notCollectableGroup->Emplace<ui::Image>("iconImage");
  iconImage->Place({0.5f, 0}, {0, 24}, {230, 230}, {0.5f, 0});
  iconImage->SetPreserveAspect(true);
  iconImage->SetRaycastTarget(false);
  iconMapImage = &notCollectableGroup->Emplace<MapPreviewImage>("iconMapImage");
  iconMapImage->Place({0.5f, 0}, {0, 56}, {280, 158}, {0.5f, 0});

  collectableGroup = &card->Emplace<ui::Node>("collectableGroup");
  collectableGroup->Stretch();
  auto& glow = collectableGroup->Emplace<ui::Image>("Glow", ui::ImageKind::Circle);
  glow.Place({0.5f, 0}, {0, 0}, {300, 300}, {0.5f, 0});
  glow.SetColor(GOLD_LIGHT);
  glow.SetRaycastTarget(false);
  collectIconImage = &collectableGroup->Emplace<ui::Image>("collectIconImage");
  collectIconImage->Place({0.5f, 0}, {0, 18}, {210, 210}, {0.5f, 0});
  collectIconImage->SetPreserveAspect(true);
  collectIconImage->SetRaycastTarget(false);
  collectIconMapImage = &collectableGroup->Emplace<MapPreviewImage>("collectIconMapImage");
  collectIconMapImage->Place({0.5f, 0}, {0, 44}, {268, 150}, {0.5f, 0});
  // This button lies inside the item, which is itself a button. Both lead to Clicked, so pressing
  // the card or the button has the same effect.
  collectButton = &collectableGroup->Emplace<ui::Button>("collectButton", "Collect!");
  collectButton->Place({0.5f, 1}, {0, -18}, {280, 104}, {0.5f, 1});
  collectButton->SetColors(theme.PrimaryButton());
  if (collectButton->Caption() != nullptr) collectButton->Caption()->SetFontSize(theme.BodyText + 6);
  collectPulse = &collectButton->AddComponent<ScaleUpAndDown>();
  collectButton->AddComponent<Foundry::Proto::PressedButtonTransition>(tweens);
  collectClick = collectButton->OnClicked.Subscribe([this] { Clicked(); });

  rewardText = &AddLabel(*card, "rewardText",
                         {theme.BodyText, theme.Text, lattice::app::FontFace::Rounded, 0, theme.Text});
  rewardText->Place({0.5f, 1}, {0, -30}, {310, 70}, {0.5f, 1});
  rewardText->SetOverflow(ui::TextOverflow::ShrinkToFit);

  collectedIcon = &Emplace<ui::Image>("collectedIcon", ui::ImageKind::Circle);
  // Centred 140 right of the middle, the badge spans 94 to 186 and so overhangs the card's right
  // edge at 164.
  collectedIcon->Place({0.5f, 0}, {140, 100}, {92, 92}, {0.5f, 0});
  static_cast<ui::Image*>(collectedIcon)->SetColor(theme.Primary);
  collectedIcon->SetRaycastTarget(false);
  auto& tick = collectedIcon->Emplace<ui::Image>("Tick");
  tick.SetSprite("ui/icons/check");
  tick.SetPreserveAspect(true);
  tick.SetRaycastTarget(false);
  tick.Stretch(16, 16, 16, 16);

  // This milestone's stretch of the track, and its end stone.
  progressBar = &Emplace<ui::Image>("progressBar", ui::ImageKind::Rectangle);
  progressBar->Place({0, 0}, {0, 556}, {WIDTH, 40}, {0, 0});
  progressBar->SetColor(Color::Hex(0x2B2D42, 70));
  progressBar->SetRaycastTarget(false);
  progressBarFillImage = &progressBar->Emplace<ui::Image>("progressBarFillImage", ui::ImageKind::Rectangle);
  progressBarFillImage->Stretch(0, 6, 0, 6);
  progressBarFillImage->SetColor(GOLD);
  progressBarFillImage->SetRaycastTarget(false);
  auto& stone = progressBar->Emplace<ui::Image>("Stone", ui::ImageKind::Circle);
  stone.Place({0.5f, 0.5f}, {0, 0}, {56, 56}, {0.5f, 0.5f});
  stone.SetColor(theme.Panel);
  stone.SetRaycastTarget(false);
  trophyPointer = &progressBar->Emplace<ui::Node>("trophyPointer");
  // Anchored to the bar's bottom edge with its own top as pivot, so the bubble hangs 12 below the
  // bar. OnFrame later changes just its x.
  trophyPointer->Place({0.5f, 1}, {0, 12}, {150, 76}, {0.5f, 0});
  auto& bubble = trophyPointer->Emplace<ui::Image>("Bubble", ui::ImageKind::Panel);
  bubble.Stretch();
  bubble.SetColor(theme.Secondary);
  bubble.Look().Radius = 36;
  bubble.SetRaycastTarget(false);
  progressPointerText =
      &AddLabel(bubble, "progressPointerText",
                {theme.BodyText + 4, theme.TextOnColor, lattice::app::FontFace::Rounded, 0, theme.Text});
  progressPointerText->Stretch();
}

// Applies one milestone's state to the nodes. The switches are set in both directions, so the
// result does not depend on what the item showed before.
void TrophyRoadTrackItem::Setup(const RewardLook& icon, bool collectable, bool collected,
                                int32_t itemMilestone, int32_t currentProgress, int32_t maxProgress,
                                bool isNextGoal, int32_t trophies) {
  const ui::Theme& theme = ui::CurrentTheme();
  ShowReward(*iconImage, *iconMapImage, icon);
  ShowReward(*collectIconImage, *collectIconMapImage, icon);
  TrackItemState state;
  state.CurrentProgress = currentProgress;
  state.MaxProgress = maxProgress;
  const float fill = static_cast<float>(state.Fill());
  progressBarFillImage->SetFillAmount(fill);

  // Collected wins over collectable: an item with both flags shows its picture, its name and the
  // tick, not the collect button.
  const bool collectGroup = collectable && !collected;
  collectableGroup->SetActive(collectGroup);
  notCollectableGroup->SetActive(!collectGroup);
  collectPulse->SetEffectActive(collectGroup);
  collectedIcon->SetActive(collected);
  nextGoal->SetActive(isNextGoal);
  card->SetColor(collected ? COLLECTED : collectGroup ? Color::Hex(0xFFF6DA) : theme.Panel);
  // Rewards still ahead look a little faded; the reward's name sits under the picture, except while the
  // collect button takes its place.
  const bool ahead = !collected && !collectGroup && fill < 1;
  // The fade applies to the character sprite; a map picture keeps its full colour.
  iconImage->SetColor(ahead ? Color::Hex(0xFFFFFF, 170) : Color::Hex(0xFFFFFF));
  rewardText->SetActive(!collectGroup);
  rewardText->SetText(icon.Name);

  milestone = itemMilestone;
  SetName(std::to_string(itemMilestone));
  goalText->SetText(std::to_string(itemMilestone));

  if (isNextGoal) {
    trophyPointer->SetActive(true);
    progressPointerText->SetText(std::to_string(trophies));
    // The pointer's x depends on the bar's laid-out width, which a freshly created item does not
    // have yet. The flag hands the job to OnFrame.
    placePointer = true;
  } else {
    trophyPointer->SetActive(false);
    placePointer = false;
  }
}

// Places the pointer once per request. While the pointer is hidden, by itself or through a parent,
// the request stays pending.
void TrophyRoadTrackItem::OnFrame(const lattice::app::FrameClock&) {
  if (!placePointer || !trophyPointer->ActiveInHierarchy()) return;
  placePointer = false;
  const Vec2 at = trophyPointer->AnchoredPosition();
  trophyPointer->SetAnchoredPosition(
      {PointerX(progressBar->Size().X, progressBarFillImage->FillAmount()), at.Y});
}

void TrophyRoadTrackItem::OnClick(const ui::PointerEvent&) {
  if (Interactable()) Clicked();
}

// The subscriber may destroy this item while the signal is emitting, as the view does after a
// successful collect, so nothing that touches the item may follow the Emit.
void TrophyRoadTrackItem::Clicked() {
  OnClicked.Emit(*this);
}

// --- Screen ---

TrophyRoadView::TrophyRoadView(lattice::app::TweenManager& tweenManager, TrophyRoadHooks roadHooks)
    : UIScreen<TrophyRoadView>("TrophyRoadView"), tweens(tweenManager), hooks(std::move(roadHooks)) {
  const ui::Theme& theme = ui::CurrentTheme();
  Stretch();
  // The title bar: back, title, the trophy count.
  Keep(AddMenuChrome(*this, tweens, "Trophy Road", "Close", 760).OnClicked.Subscribe([this] { Close(); }));

  auto& count = Emplace<ui::Image>("Trophies", ui::ImageKind::Panel);
  trophyCount = &count;
  count.SetColor(theme.Text.WithAlpha(210));
  count.Look().Radius = 54;
  count.SetRaycastTarget(false);
  auto& trophy = count.Emplace<ui::Image>("Trophy");
  trophy.SetSprite("ui/icons/trophy");
  trophy.SetPreserveAspect(true);
  trophy.SetRaycastTarget(false);
  trophy.Place({0, 0.5f}, {20, 0}, {80, 80}, {0, 0.5f});
  trophiesText =
      &AddLabel(count, "trophiesText",
                {theme.HeadingText, theme.TextOnColor, lattice::app::FontFace::Rounded, 0, theme.Text});
  trophiesText->Place({0, 0.5f}, {104, 0}, {160, 100}, {0, 0.5f});

  // The track.
  scrollRect = &Emplace<ui::ScrollView>("scrollRect");
  scrollRect->SetPivot({0.5f, 0.5f});
  scrollRect->SetColor(Color{0, 0, 0, 0});
  scrollRect->Horizontal = true;
  scrollRect->Vertical = false;
  trackItemParent = &scrollRect->Content();
  auto& row = trackItemParent->SetLayoutGroup<ui::HorizontalLayoutGroup>();
  row.Pad = {140, 20, 140, 20};
  row.ChildAlignment = ui::Alignment::Left;
  // Items keep the size they set for themselves; the row just lines them up.
  row.ChildControlHeight = false;
  row.ChildControlWidth = false;
  // The content grows sideways with its items. Its height comes from the anchors below, which span
  // the viewport from top to bottom.
  trackItemParent->SetContentSizeFit(ui::FitMode::PreferredSize, ui::FitMode::Unconstrained);
  trackItemParent->SetAnchors({0, 0}, {0, 1});
  trackItemParent->SetSizeDelta({0, 0});

  hint = &AddLabel(*this, "Hint",
                   {theme.BodyText, theme.TextOnColor, lattice::app::FontFace::Rounded, 0, theme.Text});
  hint->SetOutline(theme.TextOutline, theme.Text.WithAlpha(200));
  hint->SetOverflow(ui::TextOverflow::Wrap);
  hint->SetText("Win trophies in matches to unlock new characters and maps!");
  // Gives the layout and arrangedFor a defined start; OnFrame switches to portrait if the real
  // size asks for it.
  Arrange(false);
}

void TrophyRoadView::Arrange(bool portrait) {
  arrangedFor = portrait ? 1 : 0;
  // Upright, the track is shown larger (its viewport still spans the screen's width).
  const float zoom = portrait ? PORTRAIT_ZOOM : 1;
  // The anchors narrow the view by the factor the scale enlarges it. A zoom of 1.25 would give
  // anchors 0.1 and 0.9, and 0.8 of the width times 1.25 is the full width again.
  scrollRect->SetAnchors({0.5f - 0.5f / zoom, 0.5f}, {0.5f + 0.5f / zoom, 0.5f});
  // The extra 40 makes room for the row's padding of 20 above and below the items.
  scrollRect->SetSizeDelta({0, TrophyRoadTrackItem::HEIGHT + 40});
  scrollRect->SetLocalScale({zoom, zoom});
  if (portrait) {
    trophyCount->Place({0.5f, 0}, {0, 200}, {280, 114}, {0.5f, 0});
    scrollRect->SetAnchoredPosition({0, 20});
    hint->Place({0.5f, 0.5f}, {0, 560}, {900, 140}, {0.5f, 0});
  } else {
    trophyCount->Place({1, 0}, {-48, 48}, {280, 114}, {1, 0});
    scrollRect->SetAnchoredPosition({0, 90});
    hint->Place({0.5f, 1}, {0, -40}, {1400, 80}, {0.5f, 1});
  }
}

void TrophyRoadView::OnFrame(const lattice::app::FrameClock&) {
  // A square counts as landscape. Arrange runs just when the orientation changes, not each frame.
  const bool portrait = Size().Y > Size().X;
  if ((portrait ? 1 : 0) != arrangedFor) Arrange(portrait);
}

// A set hook decides alone: if it returns null, the shared instance is not tried. Callers must
// therefore handle null.
const Foundry::Proto::ProtoData* TrophyRoadView::Data() const {
  return hooks.GameData ? hooks.GameData() : Foundry::Proto::ProtoData::Instance();
}

const lattice::AssetDatabase* TrophyRoadView::Assets() const {
  return hooks.Assets ? hooks.Assets() : nullptr;
}

void TrophyRoadView::OnShowScreen(bool) {
  SetAsLastSibling();  // above the main menu that opened it
  RefreshTrophyRoad(true);
  tweens.KillTarget(this);
  Foundry::Proto::UiFader::FadeInSimple(tweens, *this, FADE_IN_SECONDS);
}

void TrophyRoadView::Close() {
  // A screen that is already hidden must not refresh the menu, click and fade again.
  if (!ActiveSelf()) return;
  // Refreshed before the fade starts, so the menu is up to date by the time it shows through.
  Run(hooks.RefreshMainMenu);
  PlayUiClick();
  tweens.KillTarget(this);
  Foundry::Proto::UiFader::FadeOutSimple(tweens, *this, FADE_OUT_SECONDS).OnComplete([this] {
    HideScreenInstance();
  });
}

// Rebuilds the row from nothing. Without game data there are no milestone cards, but the trophy
// count and the empty places are still renewed. Pointers to old items must not be kept across this
// call.
void TrophyRoadView::RefreshTrophyRoad(bool updatePosition) {
  for (TrophyRoadTrackItem* item : trackItems) {
    item->SetActive(false);
    item->Destroy();
  }
  trackItems.clear();
  // The subscriptions and the scroll target belong to the removed items and have to go with them;
  // a kept scrollTarget would point at a destroyed node.
  itemClicks.clear();
  scrollTarget = nullptr;
  const PlayerModel& profile = PlayerModel::Instance();
  trophiesText->SetText(std::to_string(profile.Trophies));
  const Foundry::Proto::ProtoData* data = Data();
  if (data != nullptr) {
    const std::vector<TrackItemState> states = TrophyRoad::Items(profile, *data);
    // The target is an index into states, and it may be absent, in which case the row stays where
    // it is.
    const std::optional<size_t> target = TrophyRoad::ScrollTarget(states, profile.Trophies);
    for (size_t i = 0; i < states.size(); ++i) {
      const TrackItemState& state = states[i];
      auto& item = trackItemParent->Emplace<TrophyRoadTrackItem>(tweens, state.Entry->Milestone);
      item.SetActive(true);
      trackItems.push_back(&item);
      item.Setup(LookOfReward(*state.Entry, Assets()), state.Collectable, state.Collected,
                 state.Entry->Milestone, state.CurrentProgress, state.MaxProgress, state.IsNextGoal,
                 profile.Trophies);
      itemClicks.push_back(
          item.OnClicked.Subscribe([this](TrophyRoadTrackItem& clicked) { Collect(clicked); }));
      if (target && *target == i) scrollTarget = &item;
    }
  }
  // The empty places are the room after the last card. New cards are appended to the parent, so
  // keeping the old empties would leave them in front of the cards.
  for (ui::Node* empty : empties) {
    empty->SetActive(false);
    empty->Destroy();
  }
  empties.clear();
  for (int i = 0; i < EMPTY_ITEMS; ++i) {
    auto& empty = trackItemParent->Emplace<ui::Node>("Empty");
    empty.SetSizeDelta({TrophyRoadTrackItem::WIDTH, TrophyRoadTrackItem::HEIGHT});
    empty.Layout().PreferredSize = {TrophyRoadTrackItem::WIDTH, TrophyRoadTrackItem::HEIGHT};
    empty.SetActive(true);
    empties.push_back(&empty);
  }
  // A call with false does not cancel a scroll that an earlier call requested and Paint has not
  // done yet.
  if (updatePosition) scrollPending = true;
}

void TrophyRoadView::Paint(lattice::app::Painter& painter) {
  if (scrollPending) ScrollToTarget(painter);
}

// Brings the target card into view, once per request. The request is cleared first, so a missing
// target uses it up too.
void TrophyRoadView::ScrollToTarget(lattice::app::Painter& painter) {
  scrollPending = false;
  if (scrollTarget == nullptr) return;
  ui::Canvas* canvas = GetCanvas();
  // The cards may have been created since the last layout, so their sizes and positions have to be
  // computed before they are read.
  if (canvas != nullptr) canvas->ForceLayout(painter);
  const float w = scrollTarget->Size().X;
  // The item's centre inside the content, as the arithmetic wants it; the content's x is minus the offset.
  const float x =
      Foundry::Proto::UiScrollRectExtensions::LocalPositionWithinAncestor(*trackItemParent, *scrollTarget).X +
      w / 2;
  // Converts between the two signs: a scroll offset of 300 goes in as a content x of -300, and a
  // result of -450 becomes an offset of 450.
  const double content = TrophyRoad::ScrollContentX(-scrollRect->ScrollOffset().X, x, w,
                                                    scrollRect->Viewport().Size().X, SCROLL_MARGIN);
  scrollRect->SetScrollOffset({static_cast<float>(-content), scrollRect->ScrollOffset().Y});
  // Laying out again makes the new offset count in the frame being painted.
  if (canvas != nullptr) canvas->ForceLayout(painter);
}

// The item supplies just its milestone; TrophyRoad::Collect decides whether the reward can be
// taken and returns its entry. Null, also used for absent game data, means a sound and no rebuild.
void TrophyRoadView::Collect(TrophyRoadTrackItem& item) {
  const Foundry::Proto::ProtoData* data = Data();
  PlayerModel& profile = PlayerModel::Instance();
  const Foundry::Proto::TrophyRoadData* entry =
      data != nullptr ? TrophyRoad::Collect(profile, *data, item.milestone) : nullptr;
  if (entry == nullptr) {
    MetaAudioManager::Instance().PlaySFX(AudioClipType::UIBoop);
    return;
  }
  PlayUiClick();
  if (hooks.ShowUnlock) hooks.ShowUnlock(*entry);
  // Passing false keeps the player's scroll position. The item reference must not be used after
  // this call.
  RefreshTrophyRoad(false);  // the clicked item goes too: its signal keeps itself alive while it emits
}

}  // namespace client
