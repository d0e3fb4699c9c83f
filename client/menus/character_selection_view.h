// CharacterSelectionView: the character screen. Every catalogue character is an item, the unlocked ones
// first (in catalogue order), then the locked ones with a lock; the selected one is marked and shown
// large beside the list with its name. Choosing an unlocked character selects it (stored in the profile
// and as the lobby's last skin, saved, the main menu refreshed); a locked one boops. Showing the screen
// marks the unlocked characters seen: each shows its "NEW" badge that once. (Locked characters are not
// marked seen, so a character unlocked later still gets its badge and lights the main menu's marker.)
//
// Node names: "CharacterSelectionView", "CharacterSelectionView/BackButtonPress",
// ".../selectedHeroImage", ".../heroName", items by id "CharacterSelectionView/Items/<Id>" with their
// fields ("<Id>/heroImage", "<Id>/lockedHeroImage", "<Id>/newNotification", "<Id>/lockedStateObject",
// "<Id>/selectedMarker", "<Id>/nameText"). "Items" is the list (dynamicLayout), a grid scaled down when
// the catalogue outgrows its panel: the unlocked part (unlockedParent) comes before the locked part
// (lockedParent) in it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/lobby/ui_screen.h"
#include "engine/app/tween.h"
#include "engine/app/ui/image.h"
#include "engine/app/ui/label.h"
#include "engine/app/ui/widgets.h"

namespace client {

class CharacterSelectionItem : public lattice::app::ui::Button {
 public:
  static constexpr float WIDTH = 250;
  static constexpr float HEIGHT = 290;

  explicit CharacterSelectionItem(std::string id);

  // Shows the character; records an unlocked one as seen (its "NEW" badge shows this once).
  void Setup(const std::string& id, bool selected);
  void Clicked();
  lattice::app::Signal<CharacterSelectionItem&> OnClicked;
  void OnClick(const lattice::app::ui::PointerEvent& event) override;

  lattice::app::ui::Image* heroImage = nullptr;
  lattice::app::ui::Image* lockedHeroImage = nullptr;
  lattice::app::ui::Node* newNotification = nullptr;
  lattice::app::ui::Node* lockedStateObject = nullptr;
  lattice::app::ui::Node* selectedMarker = nullptr;
  lattice::app::ui::Label* nameText = nullptr;
  std::string Id;
};

class CharacterSelectionView : public UIScreen<CharacterSelectionView> {
 public:
  static constexpr double FADE_IN_SECONDS = 0.4;
  static constexpr double FADE_OUT_SECONDS = 0.5;
  static constexpr float PAD = 30;
  static constexpr float CELL_SPACING = 36;
  static constexpr const char* LAST_SELECTED_SKIN_KEY = "Lattice.Demo.UIConnect.LastSelectedSkin";

  // `refreshMainMenu`: the main menu's RefreshUI (empty: nothing).
  CharacterSelectionView(lattice::app::TweenManager& tweens, std::function<void()> refreshMainMenu);

  void RefreshUI();
  void Close();
  void BackButtonPress() { Close(); }

  lattice::app::ui::Node* unlockedParent = nullptr;
  lattice::app::ui::Node* lockedParent = nullptr;
  lattice::app::ui::Node* dynamicLayout = nullptr;
  lattice::app::ui::Image* selectedHeroImage = nullptr;
  lattice::app::ui::Label* heroName = nullptr;
  std::vector<CharacterSelectionItem*> characterSelectionItems;

  void OnShowScreen(bool first) override;

 protected:
  void OnFrame(const lattice::app::FrameClock& clock) override;

 private:
  void Select(CharacterSelectionItem& item);
  void ShowSelected();
  void Arrange(bool portrait);
  void FitItems();

  lattice::app::TweenManager& tweens;
  std::function<void()> refreshMainMenu;
  std::vector<lattice::app::Subscription> itemClicks;
  lattice::app::ui::Node* heroCard = nullptr;
  lattice::app::ui::Node* listPanel = nullptr;
  int arrangedFor = -1;  // 0 landscape, 1 portrait
};

}  // namespace client
