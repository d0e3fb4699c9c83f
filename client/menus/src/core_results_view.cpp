/*
 * Shows the rank and the trophies won after a match, then sends the trophies flying to the main
 * menu's bar. StartShow reveals the groups one after another and awards the trophies on the way;
 * Finished hands the amount to the latest FloaterManager, brings the main menu back and fades this
 * screen out. The flight goes on while the screen fades, so its callbacks work on copies of the
 * hooks and not on the view.
 */
#include "client/menus/core_results_view.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "client/lobby/message_boxes.h"
#include "client/meta/core_results.h"
#include "client/meta/game_settings.h"
#include "client/meta/player_model.h"
#include "engine/app/ui/theme.h"
#include "engine/app/ui/tweens.h"
#include "framework/services/audio/meta_audio_manager.h"
#include "framework/services/effects/effects.h"

namespace client {

namespace ui = lattice::app::ui;
using Foundry::Proto::AudioClipType;
using Foundry::Proto::MetaAudioManager;
using lattice::app::Vec2;

namespace {

// Returns a reference to the pointer, so that the constructor and destructor can assign through
// it.
FloaterManager*& LatestFloaterManager() {
  static FloaterManager* latest = nullptr;
  return latest;
}

void Run(const std::function<void()>& hook) {
  if (hook) hook();
}

// A uniform point inside a circle of `radius` (the scatter is flat: the sphere seen from the front).
Vec2 RandomInCircle(std::mt19937& random, float radius) {
  // Draws from the enclosing square and rejects the corners, which keeps the spread uniform. With
  // radius 150, (0.9, 0.9) gives 1.62 and is drawn again, while (0.6, 0.6) gives 0.72 and becomes
  // (90, 90).
  std::uniform_real_distribution<float> unit(-1, 1);
  for (;;) {
    const Vec2 p{unit(random), unit(random)};
    if (p.X * p.X + p.Y * p.Y <= 1) return {p.X * radius, p.Y * radius};
  }
}

}  // namespace

FloaterManager::FloaterManager(lattice::app::TweenManager& tweenManager, uint32_t seed)
    : Node("FloaterManager"), tweens(tweenManager), random(seed) {
  Stretch();
  SetBlocksPointers(false);
  LatestFloaterManager() = this;
}

FloaterManager::~FloaterManager() {
  // Only the current holder clears the pointer: when a newer manager has taken over, destroying
  // the older one must leave it registered.
  if (LatestFloaterManager() == this) LatestFloaterManager() = nullptr;
}

FloaterManager* FloaterManager::Instance() {
  return LatestFloaterManager();
}

// Works in two stages: the floaters pop up and scatter around the start, then one callback sends
// them to the target, each starting `delay` seconds after the one before. floaterArrived runs at
// each landing and allFloatersArrived at the one that brings the count to `amount`.
void FloaterManager::FlyItems(Vec2 startPosition, Vec2 targetPosition, std::string_view icon, int amount,
                              std::function<void()> floaterArrived, std::function<void()> allFloatersArrived,
                              double delay) {
  // Neither callback runs for an empty flight, so a caller that relies on them must check the
  // amount first.
  if (amount <= 0) return;
  struct Flight {
    int arrived = 0;
    std::function<void()> each, all;
  };
  // Shared by the landing callbacks, so that they all count on the same `arrived` and the hooks
  // live until the last of them is gone.
  auto flight = std::make_shared<Flight>(Flight{0, std::move(floaterArrived), std::move(allFloatersArrived)});
  lattice::app::Sequence scatter = tweens.CreateSequence();
  scatter.SetUnscaled();
  // The callback below uses this manager, so the sequence is tied to its lifetime.
  scatter.LinkTo(Liveness(), this);
  std::vector<ui::NodeRef<ui::Image>> floaters;
  for (int i = 0; i < amount; ++i) {
    auto& floater = Emplace<ui::Image>("Floater");
    floater.SetSprite(icon);
    floater.SetPreserveAspect(true);
    floater.SetRaycastTarget(false);
    floater.Place({0, 0}, startPosition, {96, 96}, {0.5f, 0.5f});
    floater.SetLocalScale({0, 0});
    floaters.emplace_back(&floater);
    // A lone floater grows larger and slower and may land further out than those of a group.
    const bool single = amount == 1;
    const Vec2 spot = startPosition + RandomInCircle(random, single ? 200.0f : 150.0f);
    ui::TweenScale(tweens, floater, single ? Vec2{1.3f, 1.3f} : Vec2{1, 1}, single ? 0.5 : 0.1).SetUnscaled();
    ui::TweenAnchoredPosition(tweens, floater, spot, 1.0).SetEase(lattice::app::Ease::Linear).SetUnscaled();
    // The intervals add up to the wait before the flight: ten floaters give 10 * 0.025 = 0.25
    // seconds, a single one 0.5.
    scatter.AppendInterval(single ? 0.5 : 0.025);
  }
  scatter.AppendCallback([this, flight, floaters, targetPosition, delay, amount] {
    flight->arrived = 0;
    double start = 0;
    for (const ui::NodeRef<ui::Image>& ref : floaters) {
      // The node may have been destroyed during the scatter, which is why references are kept and
      // not raw pointers.
      ui::Image* floater = ref.Get();
      if (floater == nullptr) continue;
      ui::TweenAnchoredPosition(tweens, *floater, targetPosition, 0.5)
          .SetEase(lattice::app::Ease::Linear)
          .SetDelay(start)
          .SetUnscaled()
          .OnComplete([flight, ref, amount] {
            ++flight->arrived;
            MetaAudioManager::Instance().PlaySFX(AudioClipType::UIFloaterArrive);
            Run(flight->each);
            if (flight->arrived == amount) Run(flight->all);
            if (ref) {
              ref->SetActive(false);
              ref->Destroy();
            }
          });
      // With a delay of 0.05 the third floater starts at 0.1 and lands at 0.6 seconds.
      start += delay;
    }
  });
}

CoreResultsView::CoreResultsView(lattice::app::TweenManager& tweenManager, ResultsHooks resultsHooks)
    : UIScreen<CoreResultsView>("CoreResultsView"), tweens(tweenManager), hooks(std::move(resultsHooks)) {
  const ui::Theme& theme = ui::CurrentTheme();
  Stretch();
  auto& sky = Emplace<ui::Image>("Backdrop", ui::ImageKind::Rectangle);
  sky.Stretch();
  sky.SetColor(lattice::app::Color::Hex(0xFFC94D));
  auto& burst = Emplace<ui::Image>("Glow", ui::ImageKind::Circle);
  burst.Place({0.5f, 0.5f}, {0, -60}, {760, 760}, {0.5f, 0.5f});
  burst.SetColor(lattice::app::Color::Hex(0xFFE9A8));
  burst.SetRaycastTarget(false);
  heroImage = &Emplace<ui::Image>("heroImage");
  heroImage->Place({0.5f, 0.5f}, {0, -60}, {440, 440}, {0.5f, 0.5f});
  heroImage->SetPreserveAspect(true);
  heroImage->SetRaycastTarget(false);

  rankGroup = &Emplace<ui::Image>("rankGroup", ui::ImageKind::Panel);
  rankGroup->Place({0.5f, 0}, {0, 80}, {760, 150}, {0.5f, 0});
  // The member is held as a plain node, while SetColor belongs to the image created just above, so
  // the cast is valid.
  static_cast<ui::Image*>(rankGroup)->SetColor(theme.Panel);
  rankText = &rankGroup->Emplace<ui::Label>("rankText");
  rankText->Stretch();
  rankText->SetStyle(theme.TitleStyle());
  rankText->SetAlignment(ui::Alignment::Center);

  trophiesGroup = &Emplace<ui::Image>("trophiesGroup", ui::ImageKind::Panel);
  trophiesGroup->Place({0.5f, 0.5f}, {0, 230}, {420, 140}, {0.5f, 0.5f});
  static_cast<ui::Image*>(trophiesGroup)->SetColor(theme.Panel);
  auto& icon = trophiesGroup->Emplace<ui::Image>("Icon");
  icon.SetSprite(trophyIcon);
  icon.SetPreserveAspect(true);
  icon.Place({0, 0.5f}, {30, 0}, {100, 100}, {0, 0.5f});
  // Remembered because Finished starts the flight from where this icon is on screen.
  trophyFloaterStart = &icon;
  trophiesText = &trophiesGroup->Emplace<ui::Label>("trophiesText");
  trophiesText->Place({0, 0.5f}, {150, 0}, {240, 110}, {0, 0.5f});
  trophiesText->SetStyle(theme.TitleStyle());
  trophiesText->SetAlignment(ui::Alignment::Center);

  sliderGroup = &Emplace<ui::Node>("sliderGroup");
  sliderGroup->SetActive(false);

  proceedButton = &Emplace<ui::Button>("proceedButton", "Continue");
  proceedButton->Place({0.5f, 1}, {0, -50}, {520, 170}, {0.5f, 1});  // clear of the trophies on a 16:9 screen
  proceedButton->SetColors(theme.PrimaryButton());
  Keep(proceedButton->OnClicked.Subscribe([this] { Finished(); }));
}

// The hook takes precedence over the shared instance. The result may be null, and both callers
// check for it.
const Foundry::Proto::ProtoData* CoreResultsView::Data() const {
  return hooks.GameData ? hooks.GameData() : Foundry::Proto::ProtoData::Instance();
}

void CoreResultsView::Appear(ui::Node& node) {
  // Shrunk before it is activated, so the node doesn't flash at full size. BackOut then overshoots
  // the final scale a little before settling.
  node.SetLocalScale({0, 0});
  node.SetActive(true);
  ui::TweenScale(tweens, node, {1, 1}, 0.5).SetEase(lattice::app::Ease::BackOut);
}

void CoreResultsView::StartShow(uint64_t entity, int finalPosition) {
  Run(hooks.StopSpectations);
  PlayerModel& profile = PlayerModel::Instance();
  // The match that ends the tutorial shows no results: the player goes straight to the main menu
  // and this screen stays closed.
  if (!profile.TutorialDone) {
    profile.TutorialDone = true;  // before the main menu shows: its routing must see the tutorial done
    Run(hooks.HideRelayUI);
    Run(hooks.ShowMainMenu);
    CoreResults::FinishTutorial(profile);
    return;
  }
  entityRef = entity;
  position = finalPosition;
  if (profile.SelectedCharacter) {
    if (const auto* character = GameSettings::Instance().FindCharacter(*profile.SelectedCharacter);
        character != nullptr && !character->Idle.empty())
      heroImage->SetSprite(character->Idle.front().Name);
  }
  // Hidden again on each show, since the groups are still active from the previous match.
  for (ui::Node* node : {rankGroup, trophiesGroup, sliderGroup, static_cast<ui::Node*>(proceedButton)})
    node->SetActive(false);
  proceedButton->SetInteractable(true);
  // A fade left from the last close would go on dimming this show and then hide it, so it is
  // stopped before the opacity is restored.
  tweens.KillTarget(this);
  SetOpacity(1);
  ShowScreenInstance();
  Run(hooks.HideRelayUI);

  // The rank appears at 0.2 seconds, the trophies at 0.6 and the button at 1.0. The award thus
  // comes before the button can be clicked, and Finished can rely on trophyAmount.
  lattice::app::Sequence sequence = tweens.CreateSequence();
  sequence.AppendInterval(0.2)
      .AppendCallback([this] {
        rankText->SetText("Your Rank: " + std::to_string(position));
        Appear(*rankGroup);
      })
      .AppendInterval(0.4)
      .AppendCallback([this] {
        const Foundry::Proto::ProtoData* data = Data();
        // Without game data nothing is awarded, and the 0 also makes Finished skip the flight.
        trophyAmount =
            data != nullptr ? CoreResults::AwardTrophies(PlayerModel::Instance(), *data, position) : 0;
        trophiesText->SetText(std::to_string(trophyAmount));
        Appear(*trophiesGroup);
      })
      .AppendInterval(0.4)
      .AppendCallback([this] { Appear(*proceedButton); });
  sequence.LinkTo(Liveness(), this);
}

void CoreResultsView::Finished() {
  if (!proceedButton->Interactable()) return;  // the first click only: a second would fly and end twice
  proceedButton->SetInteractable(false);
  PlayUiClick();
  const PlayerModel& profile = PlayerModel::Instance();
  const Foundry::Proto::ProtoData* data = Data();
  // The profile already holds the award, so it is subtracted to find the milestone the player was
  // heading for before the match.
  const Foundry::Proto::TrophyRoadData* target =
      data != nullptr ? data->GetCurrentTrophyData(profile.Trophies - trophyAmount) : nullptr;
  // With nothing to fly or nowhere to fly it, the menu is refreshed at once instead of at the last
  // landing.
  if (trophyAmount < 1 || target == nullptr || FloaterManager::Instance() == nullptr) {
    Run(hooks.RefreshMainMenu);
  } else {
    // Shared, because the arrival callback has to keep counting after this method returns. From 12
    // trophies with 3 won, the bar is set to 12 here and then to 13, 14 and 15.
    auto current = std::make_shared<int32_t>(profile.Trophies - trophyAmount);
    const int32_t milestone = target->Milestone;
    // At a milestone of 50, 20 trophies fill 0.4. The first test also avoids a division by zero.
    const auto fill = [milestone](int32_t value) {
      return milestone <= 0 || value >= milestone ? 1.0f
                                                  : static_cast<float>(value) / static_cast<float>(milestone);
    };
    if (hooks.SetTrophyBar) hooks.SetTrophyBar(fill(*current), *current);
    // In the floater layer's units (it covers the screen from the top left).
    const lattice::app::Vec2 centre = trophyFloaterStart->ScreenRect().Center();
    // Dividing by the scale turns screen units into layer units: 600 at a scale of 1.5 becomes
    // 400. The lower bound guards against a zero scale.
    const Vec2 scale = trophyFloaterStart->ScreenScale();
    const Vec2 start{centre.X / std::max(0.001f, scale.X), centre.Y / std::max(0.001f, scale.Y)};
    const Vec2 to = hooks.TrophyBarPosition ? hooks.TrophyBarPosition() : Vec2{0, 0};
    ResultsHooks copy = hooks;
    FloaterManager::Instance()->FlyItems(
        start, to, trophyIcon, trophyAmount,
        [copy, current, fill] {
          *current += 1;
          if (copy.SetTrophyBar) copy.SetTrophyBar(fill(*current), *current);
        },
        [copy] { Run(copy.RefreshMainMenu); }, 0.05);
  }
  Run(hooks.ShowMainMenu);
  Run(hooks.ShutdownSimulations);
  Run(hooks.CloseAllCoreViews);
  tweens.KillTarget(this);
  // Hiding waits for the end of the fade, so that the main menu comes into view gradually.
  Foundry::Proto::UiFader::FadeOutSimple(tweens, *this, FADE_OUT_SECONDS).OnComplete([this] {
    HideScreenInstance();
  });
}

}  // namespace client
