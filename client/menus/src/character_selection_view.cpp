/*
 * Lists the catalogue's characters as clickable items and keeps the chosen one in the player's
 * profile. RefreshUI is the centre: it throws the items away, builds new ones from the catalogue
 * and the profile, saves, and fits the grid to its panel. Showing the screen and selecting an
 * unlocked character both go through it, so an item lives only until the next refresh. A click
 * travels from OnClick through Clicked and the OnClicked signal to Select, which changes the
 * profile and refreshes. Arrange places the parts for landscape or portrait, and OnFrame calls it
 * again when the orientation changes.
 */
#include "client/menus/character_selection_view.h"

#include <algorithm>

#include "client/lobby/message_boxes.h"
#include "client/menus/menu_chrome.h"
#include "client/meta/game_settings.h"
#include "client/meta/player_model.h"
#include "client/meta/profile_save.h"
#include "engine/app/preference_store.h"
#include "engine/app/ui/layout.h"
#include "engine/app/ui/theme.h"
#include "framework/services/audio/meta_audio_manager.h"
#include "framework/services/effects/effects.h"

namespace client {

namespace ui = lattice::app::ui;
using Foundry::Proto::AudioClipType;
using Foundry::Proto::MetaAudioManager;
using lattice::app::Color;
using lattice::app::ui::RectTransform;

namespace {

bool Has(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// The first idle frame stands for the character. An id missing from the catalogue, or one without
// idle frames, gives an empty sprite name.
std::string IdleSprite(const std::string& id) {
  const GameSettings& settings = GameSettings::Instance();
  const PlayerAnimationSettings* character = settings.FindCharacter(id);
  return character != nullptr && !character->Idle.empty() ? character->Idle.front().Name : std::string();
}

// Falls back to the id itself when the catalogue has no such character.
std::string NameOf(const std::string& id) {
  const GameSettings& settings = GameSettings::Instance();
  return settings.FindCharacter(id) != nullptr ? settings.GetName(id) : id;
}

}  // namespace

// --- Item ---

CharacterSelectionItem::CharacterSelectionItem(std::string id) : Button(id), Id(std::move(id)) {
  // The base Button is initialised before the Id member, so it has already read the id by the time
  // that is moved from.
  const ui::Theme& theme = ui::CurrentTheme();
  SetColors({theme.Panel, Color::Hex(0xF4FAFF), Color::Hex(0xE6F1FB), theme.Panel});
  Look().Radius = 32;
  Look().Depth = 8;
  Look().DepthColor = theme.FieldOutline;

  // Created first so that it lies behind the item's other parts, and stretched 10 units past every
  // edge so that the ring shows around the item. The field is a plain Node pointer; the casts
  // below hold because the node is created as an Image here.
  selectedMarker = &Emplace<ui::Image>("selectedMarker", ui::ImageKind::Panel);
  selectedMarker->Stretch(-10, -10, -10, -10);
  static_cast<ui::Image*>(selectedMarker)->SetColor(Color{255, 255, 255, 1});  // the ring only
  static_cast<ui::Image*>(selectedMarker)->Look() = {42, false, 10, theme.Primary, 0, {}};
  selectedMarker->SetRaycastTarget(false);

  auto& glow = Emplace<ui::Image>("Glow", ui::ImageKind::Circle);
  glow.Place({0.5f, 0}, {0, 26}, {170, 170}, {0.5f, 0});
  glow.SetColor(Color::Hex(0xE3F4FF));
  glow.SetRaycastTarget(false);
  heroImage = &Emplace<ui::Image>("heroImage");
  heroImage->Place({0.5f, 0}, {0, 14}, {190, 190}, {0.5f, 0});
  heroImage->SetPreserveAspect(true);
  heroImage->SetRaycastTarget(false);
  // Same place and size as heroImage, so the silhouette stands exactly where the picture would.
  // Setup gives both the same sprite and activates one of them.
  lockedHeroImage = &Emplace<ui::Image>("lockedHeroImage");
  lockedHeroImage->Place({0.5f, 0}, {0, 14}, {190, 190}, {0.5f, 0});
  lockedHeroImage->SetPreserveAspect(true);
  lockedHeroImage->SetColor(Color::Hex(0x3A3D5C, 235));  // a silhouette
  lockedHeroImage->SetRaycastTarget(false);

  nameText = &Emplace<ui::Label>("nameText");
  nameText->Place({0.5f, 1}, {0, -14}, {230, 60}, {0.5f, 1});
  nameText->SetStyle({theme.MinText + 2, theme.Text, lattice::app::FontFace::Rounded, 0, theme.Text});
  nameText->SetAlignment(ui::Alignment::Center);
  nameText->SetOverflow(ui::TextOverflow::ShrinkToFit);

  lockedStateObject = &Emplace<ui::Image>("lockedStateObject", ui::ImageKind::Circle);
  lockedStateObject->Place({0.5f, 0}, {0, 70}, {96, 96}, {0.5f, 0});
  static_cast<ui::Image*>(lockedStateObject)->SetColor(theme.Text.WithAlpha(220));
  lockedStateObject->SetRaycastTarget(false);
  auto& lock = lockedStateObject->Emplace<ui::Image>("Lock");
  lock.SetSprite("ui/icons/lock");
  lock.SetPreserveAspect(true);
  lock.SetRaycastTarget(false);
  lock.Stretch(20, 18, 20, 22);

  newNotification = &Emplace<ui::Image>("newNotification", ui::ImageKind::Panel);
  newNotification->Place({1, 0}, {14, -18}, {120, 58}, {1, 0});
  static_cast<ui::Image*>(newNotification)->SetColor(theme.Danger);
  static_cast<ui::Image*>(newNotification)->Look().Radius = 29;
  newNotification->SetRaycastTarget(false);
  auto& badge = newNotification->Emplace<ui::Label>("Text");
  badge.Stretch(0, 0, 0, 4);
  badge.SetStyle({theme.MinText + 2, theme.TextOnColor, lattice::app::FontFace::Rounded, 0, theme.Text});
  badge.SetAlignment(ui::Alignment::Center);
  badge.SetText("NEW");
}

// Fills the item from the profile and may change the profile: an unlocked character not yet seen
// is added to SeenUnlockedCharacters. That change is in memory only; RefreshUI saves it after its
// loop.
void CharacterSelectionItem::Setup(const std::string& id, bool selected) {
  PlayerModel& profile = PlayerModel::Instance();
  Id = id;
  SetName(id);
  const bool unlocked = Has(profile.UnlockedCharacters, id);
  // Read before the id is added below. On the first Setup it is false and the badge shows; on the
  // next it is true and the badge stays off.
  const bool seen = Has(profile.SeenUnlockedCharacters, id);
  if (unlocked && !seen) profile.SeenUnlockedCharacters.push_back(id);
  newNotification->SetActive(unlocked && !seen);
  const std::string sprite = IdleSprite(id);
  heroImage->SetSprite(sprite);
  lockedHeroImage->SetSprite(sprite);
  heroImage->SetActive(unlocked);
  lockedHeroImage->SetActive(!unlocked);
  lockedStateObject->SetActive(!unlocked);
  selectedMarker->SetActive(selected);
  nameText->SetText(unlocked ? NameOf(id) : "Locked");
  nameText->SetColor(unlocked ? ui::CurrentTheme().Text : ui::CurrentTheme().TextMuted);
}

// The Interactable check is made here only; calling Clicked directly emits the signal regardless.
void CharacterSelectionItem::OnClick(const ui::PointerEvent&) {
  if (Interactable()) Clicked();
}

void CharacterSelectionItem::Clicked() {
  // The screen's handler can rebuild the list and destroy this item, so nothing here may use the
  // item after the signal.
  OnClicked.Emit(*this);
}

// --- Screen ---

CharacterSelectionView::CharacterSelectionView(lattice::app::TweenManager& tweenManager,
                                               std::function<void()> refreshMenu)
    : UIScreen<CharacterSelectionView>("CharacterSelectionView"),
      tweens(tweenManager),
      refreshMainMenu(std::move(refreshMenu)) {
  const ui::Theme& theme = ui::CurrentTheme();
  Stretch();
  Keep(AddMenuChrome(*this, tweens, "Characters", "BackButtonPress", 1250).OnClicked.Subscribe([this] {
    BackButtonPress();
  }));

  // The selected character, large.
  heroCard = &Emplace<ui::Image>("HeroCard", ui::ImageKind::Panel);
  static_cast<ui::Image*>(heroCard)->SetColor(theme.Panel);
  static_cast<ui::Image*>(heroCard)->Look().Radius = 48;
  heroCard->SetRaycastTarget(false);
  auto& halo = heroCard->Emplace<ui::Image>("Halo", ui::ImageKind::Circle);
  halo.Place({0.5f, 0.5f}, {0, -40}, {420, 420}, {0.5f, 0.5f});
  halo.SetColor(Color::Hex(0xFFE9A8));
  halo.SetRaycastTarget(false);
  selectedHeroImage = &Emplace<ui::Image>("selectedHeroImage");
  selectedHeroImage->SetPreserveAspect(true);
  selectedHeroImage->SetRaycastTarget(false);
  heroName = &Emplace<ui::Label>("heroName");
  heroName->SetStyle({theme.HeadingText, theme.Text, lattice::app::FontFace::Rounded, 0, theme.Text});
  heroName->SetAlignment(ui::Alignment::Center);
  heroName->SetOverflow(ui::TextOverflow::ShrinkToFit);

  // The list: a panel, and the items' grid over it (scaled down to fit when the catalogue outgrows it).
  listPanel = &Emplace<ui::Image>("ListPanel", ui::ImageKind::Panel);
  static_cast<ui::Image*>(listPanel)->SetColor(theme.Panel.WithAlpha(110));
  static_cast<ui::Image*>(listPanel)->Look().Radius = 48;
  static_cast<ui::Image*>(listPanel)->Look().Shadow = false;
  // A sibling of the panel, not its child, so FitItems has to copy the panel's anchors and work
  // out its centre.
  auto& items = Emplace<ui::Node>("Items");
  auto& grid = items.SetLayoutGroup<ui::GridLayoutGroup>();
  grid.CellSize = {CharacterSelectionItem::WIDTH, CharacterSelectionItem::HEIGHT};
  grid.CellSpacing = {CELL_SPACING, CELL_SPACING};
  grid.Pad = {PAD, PAD, PAD, PAD};
  grid.ChildAlignment = ui::Alignment::Top;
  grid.Fit = ui::GridLayoutGroup::Constraint::FixedColumnCount;
  // Only a starting value: FitItems replaces it, first through the Arrange call below.
  grid.Count = 4;
  // All three point at one node, so the order of unlocked before locked comes from the sibling
  // indices set in RefreshUI.
  dynamicLayout = &items;
  unlockedParent = &items;
  lockedParent = &items;
  // Needs the panel, the grid and dynamicLayout, so it comes after them. It assumes landscape;
  // OnFrame corrects that if the screen is upright.
  Arrange(false);
}

// Places the hero card and the list panel for one orientation and records which, so that OnFrame
// does not repeat it. The panel's size differs between the two, so the items are fitted again at
// the end.
void CharacterSelectionView::Arrange(bool portrait) {
  arrangedFor = portrait ? 1 : 0;
  if (portrait) {
    heroCard->Place({0.5f, 0}, {0, 210}, {960, 560}, {0.5f, 0});
    selectedHeroImage->Place({0.5f, 0}, {0, 230}, {400, 400}, {0.5f, 0});
    heroName->Place({0.5f, 0}, {0, 650}, {900, 100}, {0.5f, 0});
    listPanel->Place({0.5f, 0}, {0, 810}, {980, 1050}, {0.5f, 0});
  } else {
    heroCard->Place({0, 0.5f}, {70, 80}, {560, 800}, {0, 0.5f});
    selectedHeroImage->Place({0, 0.5f}, {100, 20}, {500, 500}, {0, 0.5f});
    heroName->Place({0, 0.5f}, {80, 360}, {540, 110}, {0, 0.5f});
    listPanel->Place({1, 0.5f}, {-70, 80}, {1180, 800}, {1, 0.5f});
  }
  FitItems();
}

// Tries every column count and keeps the one with the largest scale. With 12 items in the 1180 by
// 800 panel, 4 columns need 1168 by 1002 and scale to about 0.798; 5 columns still need 3 rows, so
// they gain nothing and 4 stays.
void CharacterSelectionView::FitItems() {
  auto* grid = static_cast<ui::GridLayoutGroup*>(dynamicLayout->GetLayoutGroup());
  // An empty list counts as one item, so the loop runs at least once and the size and scale do not
  // stay at zero.
  const int count = std::max(1, static_cast<int>(dynamicLayout->ChildCount()));
  const RectTransform& area = listPanel->Transform();
  // The column count that shows the items largest inside the panel.
  float best = 0, width = 0, height = 0;
  for (int columns = 1; columns <= count; ++columns) {
    // Division rounded up: 9 items in 4 columns give (9 + 3) / 4 = 3 rows.
    const int rows = (count + columns - 1) / columns;
    const float w = 2 * PAD + static_cast<float>(columns) * CharacterSelectionItem::WIDTH +
                    static_cast<float>(columns - 1) * CELL_SPACING;
    const float h = 2 * PAD + static_cast<float>(rows) * CharacterSelectionItem::HEIGHT +
                    static_cast<float>(rows - 1) * CELL_SPACING;
    // The cap at 1 means a short list is never enlarged to fill the panel.
    const float scale = std::min({1.0f, area.SizeDelta.X / w, area.SizeDelta.Y / h});
    // The small margin keeps the lower column count when two scales are equal or differ only by
    // rounding.
    if (scale > best + 0.001f) {
      best = scale;
      width = w;
      height = h;
      grid->Count = columns;
    }
  }
  // The grid in the middle of the panel.
  dynamicLayout->SetAnchors(area.AnchorMin, area.AnchorMax);
  dynamicLayout->SetPivot({0.5f, 0.5f});
  dynamicLayout->SetSizeDelta({width, height});
  // Moves from the panel's pivot to its centre. In landscape the pivot is at the right edge, so x
  // is -70 + (0.5 - 1) * 1180 = -660.
  dynamicLayout->SetAnchoredPosition({area.AnchoredPosition.X + (0.5f - area.Pivot.X) * area.SizeDelta.X,
                                      area.AnchoredPosition.Y + (0.5f - area.Pivot.Y) * area.SizeDelta.Y});
  dynamicLayout->SetLocalScale({best, best});
}

// Acts on a change of orientation only; a square screen counts as landscape.
void CharacterSelectionView::OnFrame(const lattice::app::FrameClock&) {
  const bool portrait = Size().Y > Size().X;
  if ((portrait ? 1 : 0) != arrangedFor) Arrange(portrait);
}

void CharacterSelectionView::OnShowScreen(bool) {
  SetAsLastSibling();  // above the main menu that opened it
  RefreshUI();
  // A fade-out still running from an earlier Close would go on to hide the screen, so it is
  // stopped before the fade-in starts.
  tweens.KillTarget(this);
  Foundry::Proto::UiFader::FadeInSimple(tweens, *this, FADE_IN_SECONDS);
}

// Does nothing on an inactive screen. The screen is hidden only when the fade completes, not when
// this returns.
void CharacterSelectionView::Close() {
  if (!ActiveSelf()) return;
  PlayUiClick();
  tweens.KillTarget(this);
  Foundry::Proto::UiFader::FadeOutSimple(tweens, *this, FADE_OUT_SECONDS).OnComplete([this] {
    HideScreenInstance();
  });
}

void CharacterSelectionView::ShowSelected() {
  const std::string selected = PlayerModel::Instance().SelectedCharacter.value_or("");
  selectedHeroImage->SetSprite(IdleSprite(selected));
  heroName->SetText(NameOf(selected));
}

// Rebuilds the list from nothing. The old item pointers and their click subscriptions are dropped
// together, and any CharacterSelectionItem reference held across this call is no longer usable.
void CharacterSelectionView::RefreshUI() {
  for (CharacterSelectionItem* item : characterSelectionItems) {
    item->SetActive(false);
    item->Destroy();
  }
  characterSelectionItems.clear();
  itemClicks.clear();
  ShowSelected();
  PlayerModel& profile = PlayerModel::Instance();
  const std::string selected = profile.SelectedCharacter.value_or("");
  // The next free place in the unlocked part. With A unlocked, B locked and C unlocked, A goes to
  // 0, B is appended after it and C is put at 1, giving A, C, B.
  size_t unlockedCount = 0;
  for (const PlayerAnimationSettings& character : GameSettings::Instance().PlayerAnimationSettings) {
    const bool unlocked = Has(profile.UnlockedCharacters, character.Id);
    auto& item = (unlocked ? unlockedParent : lockedParent)->Emplace<CharacterSelectionItem>(character.Id);
    // One list: the unlocked part comes first.
    if (unlocked) item.SetSiblingIndex(unlockedCount++);
    item.SetActive(true);
    // Kept in catalogue order, which can differ from the order on the screen.
    characterSelectionItems.push_back(&item);
    itemClicks.push_back(
        item.OnClicked.Subscribe([this](CharacterSelectionItem& clicked) { Select(clicked); }));
    item.Setup(character.Id, character.Id == selected);
  }
  // Comes after the loop because each Setup may have added to the seen list; the menu's refresh
  // below then finds the finished list too.
  SaveProfile("the characters seen");
  if (refreshMainMenu) refreshMainMenu();
  // Counts the grid's children, so it has to run after the items are created.
  FitItems();
}

void CharacterSelectionView::Select(CharacterSelectionItem& item) {
  PlayerModel& profile = PlayerModel::Instance();
  // Asks the profile at the moment of the click instead of relying on how the item was drawn.
  if (!Has(profile.UnlockedCharacters, item.Id)) {
    MetaAudioManager::Instance().PlaySFX(AudioClipType::UIBoop);
    return;
  }
  PlayUiClick();
  const std::string id = item.Id;  // the item goes in the refresh
  profile.SelectedCharacter = id;
  ShowSelected();
  if (lattice::PreferenceStore::HasCurrent())
    lattice::PreferenceStore::Current().SetString(LAST_SELECTED_SKIN_KEY, id);
  // Also writes the new selection to storage, through the SaveProfile call inside it, and moves
  // the marker by building the items again.
  RefreshUI();
  if (refreshMainMenu) refreshMainMenu();
}

}  // namespace client
