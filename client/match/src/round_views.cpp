/*
 * Builds the between-round screens and copies the state kept by RoundRules into them.
 * RoundTransitions ties it together: its constructor creates the screens and forwards simulation
 * events to the rules, and its Update steps the rules first and refreshes the screens afterwards,
 * so they show the current frame's state. The views decide nothing about the round; some remember
 * what they last showed, so that a changed text or picture starts one pop-in tween. MapPreview
 * stands apart from the layout code and paints a small picture of a map's ground from its static
 * colliders.
 */
#include "client/match/round_views.h"

#include <algorithm>

#include "client/match/match_art.h"
#include "engine/app/ui/layout.h"
#include "engine/app/ui/theme.h"
#include "engine/app/ui/tweens.h"
#include "engine/ecs/asset_database.h"
#include "engine/physics/frame/physics_frame.h"
#include "engine/session/session_runner.h"

namespace client {

namespace ui = lattice::app::ui;
using lattice::app::Color;
using lattice::app::Ease;
using lattice::app::FontFace;
using lattice::app::Rect;
using lattice::app::Vec2;

namespace {

// The label is created inside parent, and views keep the returned reference as a pointer, so it
// must not be used after the node is destroyed. Raycasts are off so that text doesn't catch
// touches meant for what lies under it, and ShrinkToFit keeps long names inside the box they are
// given later.
ui::Label& Text(ui::Node& parent, std::string name, float size, Color fill, Color outline,
                float outlineWidth) {
  ui::Label& label = parent.Emplace<ui::Label>(std::move(name));
  label.SetStyle({size, fill, FontFace::Rounded, 0, outline});
  if (outlineWidth > 0) label.SetOutline(outlineWidth, outline);
  label.SetAlignment(ui::Alignment::Center);
  label.SetOverflow(ui::TextOverflow::ShrinkToFit);
  label.SetRaycastTarget(false);
  return label;
}

ui::Image& Panel(ui::Node& parent, std::string name, Color color, float radius) {
  ui::Image& panel = parent.Emplace<ui::Image>(std::move(name), ui::ImageKind::Panel);
  panel.SetColor(color);
  panel.Look().Radius = radius;
  panel.SetRaycastTarget(false);
  return panel;
}

// The ground's top and earth colours of each map family.
struct GroundPair {
  Color Top, Earth;
};
// Meadow shares the final return with any value outside the enumeration, so a colour pair comes
// back in every case.
GroundPair GroundOf(MapFamily family) {
  switch (family) {
    case MapFamily::Canyon:
      return {Color::Hex(0xF4A259), Color::Hex(0xB86B3A)};
    case MapFamily::Factory:
      return {Color::Hex(0x8D99AE), Color::Hex(0x5C677D)};
    case MapFamily::Sky:
      return {Color::Hex(0xFFFFFF), Color::Hex(0xA0C4FF)};
    case MapFamily::Volcano:
      return {Color::Hex(0xFF6B3D), Color::Hex(0x5C2A2A)};
    case MapFamily::Glacier:
      return {Color::Hex(0xDFF6FF), Color::Hex(0x9AA5B1)};
    case MapFamily::Meadow:
      break;
  }
  return {Color::Hex(0x6BBF59), Color::Hex(0xA8744F)};
}

// Soft rings of light behind a full-screen view's content.
void AddGlow(ui::Node& parent, Vec2 center) {
  // The circles go from large to small on one centre, each a little less transparent, so the light
  // grows towards the middle: alpha 28 alone at the rim, and 28, 34 and 40 stacked in the core.
  for (const auto& [size, alpha] : {std::pair{1500.0f, 28}, std::pair{1100.0f, 34}, std::pair{760.0f, 40}}) {
    auto& ring = parent.Emplace<ui::Image>("Glow", ui::ImageKind::Circle);
    ring.Place({0.5f, 0.5f}, center, {size, size}, {0.5f, 0.5f});
    ring.SetColor(Color::Hex(0xFFFFFF, static_cast<uint8_t>(alpha)));
    ring.SetRaycastTarget(false);
  }
}

}  // namespace

// ---- MapPreview ---------------------------------------------------------------------------------

void MapPreview::SetMap(const lattice::MapAsset* shown, const lattice::AssetDatabase* assets) {
  map = shown;
  database = assets;
}

void MapPreview::Paint(lattice::app::Painter& painter) {
  const Rect box = ScreenRect();
  // Fixed sizes are multiplied by the vertical screen scale, so border and corners keep their
  // proportion to the picture on other screen sizes.
  const float unit = ScreenScale().Y;
  const float radius = 36 * unit;
  // The white frame reaches 10 units beyond the box on each side and is drawn even without a map.
  painter.FillRoundedRect({box.X - 10 * unit, box.Y - 10 * unit, box.W + 20 * unit, box.H + 20 * unit},
                          radius + 10 * unit, Color::Hex(0xFFFFFF));
  if (map == nullptr || database == nullptr) return;
  const MapFamily family = FamilyOfScene(map->SceneName);
  const std::string base = "backgrounds/" + std::string(FamilyName(family)) + "/";
  // The ground can reach outside the box, so everything up to PopClip is cut to it. The early
  // return above comes before the push, which keeps the pair balanced.
  painter.PushClip(box);
  painter.FillRect(box, Color::Hex(0x7FD3FF));
  painter.DrawSprite(painter.FindSprite(base + "sky"), box);
  // The far layer fills the lower 65 percent and the clouds the upper 40, so they overlap in the
  // band from 35 to 40 percent.
  painter.DrawSprite(painter.FindSprite(base + "far"), {box.X, box.Y + box.H * 0.35f, box.W, box.H * 0.65f});
  painter.DrawSprite(painter.FindSprite(base + "clouds"), {box.X, box.Y, box.W, box.H * 0.4f});
  const auto* statics = database->Find<lattice::StaticColliderSet>(map->StaticColliders);
  if (statics != nullptr) {
    // Fit the ground's bounds into the picture, bottom-aligned, with a margin around it.
    float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
    // Turns a collider's centre and half extents from fixed point with 16 fractional bits into
    // edges: a raw 98304 is 1.5, and centre 2 with extent 1.5 gives edges at 0.5 and 3.5.
    auto edges = [](const lattice::StaticCollider2D& c, float& l, float& b, float& r, float& t) {
      const float x = static_cast<float>(c.Transform.Position.X.Raw) / 65536.0f;
      const float y = static_cast<float>(c.Transform.Position.Y.Raw) / 65536.0f;
      const float hx = static_cast<float>(c.Shape.Extents.X.Raw) / 65536.0f;
      const float hy = static_cast<float>(c.Shape.Extents.Y.Raw) / 65536.0f;
      l = x - hx, r = x + hx, b = y - hy, t = y + hy;
    };
    for (const lattice::StaticCollider2D& c : statics->Colliders()) {
      // Triggers and shapes other than boxes are left out of the bounds here and of the drawing
      // below. If no box remains, the bounds keep their inverted start values and the size test
      // that follows skips the ground.
      if (c.IsTrigger || c.Shape.Type != lattice::ShapeType::Box) continue;
      float l, b, r, t;
      edges(c, l, b, r, t);
      left = std::min(left, l), right = std::max(right, r), bottom = std::min(bottom, b),
      top = std::max(top, t);
    }
    if (right > left && top > bottom) {
      // Maps are long and low: the height is drawn up to twice as tall as the width's scale would.
      const float margin = 0.06f;
      // The ground spans 88 percent of the width. In a 1000 by 520 box, ground 100 wide and 10
      // high gets scaleX 8.8 and scaleY min(17.6, 31.2) = 17.6; at 30 high the limit of 60 percent
      // of the box height takes over and gives 312 / 30 = 10.4.
      const float scaleX = box.W * (1 - 2 * margin) / (right - left);
      const float scaleY = std::min(scaleX * 2.0f, box.H * 0.6f / (top - bottom));
      const float originX = box.X + box.W / 2 - (left + right) / 2 * scaleX;
      const float floorY = box.Y + box.H * 0.9f;
      const GroundPair colours = GroundOf(family);
      const Color outline = ui::Theme::Darker(colours.Earth, 0.35f);
      // Each pass draws one layer for all boxes: outlines, then earth, then top strips. Touching
      // boxes merge into one shape this way, because a neighbour's earth covers the outline
      // between them; drawing all three layers box by box would leave seams.
      for (int pass = 0; pass < 3; ++pass) {
        for (const lattice::StaticCollider2D& c : statics->Colliders()) {
          if (c.IsTrigger || c.Shape.Type != lattice::ShapeType::Box) continue;
          float l, b, r, t;
          edges(c, l, b, r, t);
          const float x = originX + l * scaleX, w = (r - l) * scaleX;
          // World height grows upwards and screen Y downwards, so the height above the lowest edge
          // is subtracted from the floor line.
          const float y = floorY - (t - bottom) * scaleY;
          // The lowest boxes reach down past the picture's edge, as ground does.
          const float h = b <= bottom + 0.01f ? box.Y + box.H - y + 20 * unit : (t - b) * scaleY;
          // Half the shorter side caps the radius, so a thin platform gets round ends instead of
          // corners larger than itself.
          const float corner = std::min(10 * unit, std::min(w, h) / 2);
          const float edge = 3 * unit, lip = std::min(h, 12 * unit);
          if (pass == 0) {
            painter.FillRoundedRect({x - edge, y - edge, w + 2 * edge, h + 2 * edge}, corner + edge, outline);
          } else if (pass == 1) {
            painter.FillRoundedRect({x, y, w, h}, corner, colours.Earth);
          } else {
            painter.FillRoundedRect({x, y, w, lip}, corner, colours.Top);
          }
        }
      }
    }
  }
  painter.PopClip();
  // Drawn after PopClip, so the clip can't cut the border and it covers the edge of the picture.
  painter.StrokeRoundedRect(box, 8 * unit, 6 * unit, Color::Hex(0xFFFFFF));
}

// ---- GameStartCountdownView ---------------------------------------------------------------------

GameStartCountdownView::GameStartCountdownView()
    : UIScreen<GameStartCountdownView>("GameStartCountdownView") {
  Stretch();
  SetRaycastTarget(false);
  const ui::Theme& theme = ui::CurrentTheme();
  auto& shade = Emplace<ui::Image>("Shade", ui::ImageKind::Rectangle);
  shade.Place({0.5f, 0.5f}, {0, 10}, {4000, 600}, {0.5f, 0.5f});
  shade.SetColor(Color::Hex(0x2B2D42, 90));
  shade.SetRaycastTarget(false);
  auto& name = Panel(*this, "MapName", Color::Hex(0xFFFFFF), 50);
  name.Place({0.5f, 0.5f}, {0, -330}, {760, 100}, {0.5f, 0.5f});
  mapNameText = &Text(name, "Text", theme.HeadingText, theme.Text, theme.Text, 0);
  mapNameText->Stretch(30, 0, 30, 0);
  countdownText = &Text(*this, "Countdown", 360, Color::Hex(0xFFD166), Color::Hex(0x2B2D42), 8);
  countdownText->Place({0.5f, 0.5f}, {0, -40}, {1200, 400}, {0.5f, 0.5f});
  hintText = &Text(*this, "Hint", theme.HeadingText, theme.TextOnColor, theme.Text, 6);
  hintText->Place({0.5f, 0.5f}, {0, 200}, {1200, 90}, {0.5f, 0.5f});
}

void GameStartCountdownView::Refresh(const CountdownState& state, lattice::app::TweenManager& tweens) {
  ShowScreen(state.Visible);
  if (!state.Visible) {
    // Forgetting the last text lets the next countdown pop in from its first number, even if that
    // equals the text shown before the screen was hidden.
    shownText.clear();
    return;
  }
  mapNameText->SetText(state.mapNameText);
  hintText->SetText(state.hintText);
  if (state.countdownText == shownText) return;
  shownText = state.countdownText;
  // "3..." shows its number big; each new value pops in.
  const bool go = shownText == "GO!";
  countdownText->SetText(shownText);
  countdownText->SetColor(go ? Color::Hex(0x36C275) : Color::Hex(0xFFD166));
  countdownText->SetLocalScale({1.6f, 1.6f});
  ui::TweenScale(tweens, *countdownText, {1, 1}, 0.3).SetEase(Ease::BackOut);
}

// ---- MapSelectionView ---------------------------------------------------------------------------

MapSelectionView::MapSelectionView() : UIScreen<MapSelectionView>("MapSelectionView") {
  Stretch();
  auto& backdrop = Emplace<ui::Image>("Backdrop", ui::ImageKind::Rectangle);
  backdrop.Stretch();
  backdrop.SetColor(Color::Hex(0x4DA3FF));
  AddGlow(*this, {0, 30});
  const ui::Theme& theme = ui::CurrentTheme();
  auto& title = Text(*this, "Title", theme.TitleText, theme.TextOnColor, Color::Hex(0x2B6CB0), 6);
  title.Place({0.5f, 0}, {0, 50}, {1200, 110}, {0.5f, 0});
  title.SetText("Next map");
  // Picture and name share this node, so a single scale tween in Refresh moves them together.
  card = &Emplace<ui::Node>("Card");
  card->Place({0.5f, 0.5f}, {0, 30}, {1000, 640}, {0.5f, 0.5f});
  mapImage = &card->Emplace<MapPreview>("Picture");
  mapImage->Place({0.5f, 0}, {0, 0}, {1000, 520}, {0.5f, 0});
  auto& name = Panel(*card, "MapName", Color::Hex(0xFFFFFF), 48);
  name.Place({0.5f, 1}, {0, 40}, {720, 110}, {0.5f, 1});
  mapNameText = &Text(name, "Text", theme.HeadingText, theme.Text, theme.Text, 0);
  mapNameText->Stretch(30, 0, 30, 0);
}

void MapSelectionView::Refresh(const RouletteState& state, const lattice::AssetDatabase* assets,
                               lattice::app::TweenManager& tweens) {
  // A null ShownMap hides the screen like a false Visible does, and the return below then leaves
  // the preview untouched.
  ShowScreen(state.Visible && state.ShownMap != nullptr);
  if (!IsScreenInstanceVisible()) return;
  mapImage->SetMap(state.ShownMap, assets);
  mapNameText->SetText(state.mapNameText);
  // Refresh can run every frame, but a pop starts only when a draw has changed Pictures or the
  // final flag has flipped. The card then grows from 0.85 to 1 in 0.25 seconds, or to 1.08 in 0.45
  // for the final map.
  if (state.Pictures == shownPicture && state.finalMapSet == shownFinal) return;
  shownPicture = state.Pictures;
  shownFinal = state.finalMapSet;
  // Each picture pops in; the final one a little bigger.
  card->SetLocalScale({0.85f, 0.85f});
  const float to = state.finalMapSet ? 1.08f : 1.0f;
  ui::TweenScale(tweens, *card, {to, to}, state.finalMapSet ? 0.45 : 0.25).SetEase(Ease::BackOut);
}

// ---- QualifiedView ------------------------------------------------------------------------------

QualifiedItem::QualifiedItem(const QualifiedEntry& entry)
    : ui::Image("Item" + std::to_string(entry.Id), ui::ImageKind::Panel),
      EntityRef(entry.EntityRef),
      PlayerPosition(entry.PlayerPosition) {
  // The content is taken from the entry once, here. Later changes to its name or icon wouldn't
  // show, since QualifiedView::Refresh updates only the offset and opacity of an existing item.
  const ui::Theme& theme = ui::CurrentTheme();
  SetColor(theme.Panel);
  Look().Radius = 28;
  if (entry.Local) {
    Look().OutlineWidth = 6;
    Look().Outline = Color::Hex(0xFFD166);
  }
  SetRaycastTarget(false);
  auto& disc = Panel(*this, "Disc", entry.Qualified ? Color::Hex(0xDFF7E8) : Color::Hex(0xFFE1E4), 40);
  disc.Place({0, 0.5f}, {16, 0}, {80, 80}, {0, 0.5f});
  disc.Look().Shadow = false;
  characterImage = &disc.Emplace<ui::Image>("Picture", ui::ImageKind::Sprite);
  characterImage->Stretch(8, 4, 8, 4);
  characterImage->SetPreserveAspect(true);
  characterImage->SetRaycastTarget(false);
  if (!entry.Icon.empty()) {
    characterImage->SetSprite(entry.Icon);
  } else {
    characterImage->SetKind(ui::ImageKind::Circle);
    characterImage->SetColor(theme.TextMuted);
  }
  playerName = &Text(*this, "Name", theme.BodyText, theme.Text, theme.Text, 0);
  // The name fits between its neighbours in the 340-unit cell: the disc ends at 16 + 80 = 96, the
  // name runs from 106 to 264, and the badge starts at 340 - 14 - 52 = 274.
  playerName->Place({0, 0.5f}, {106, 0}, {158, 60}, {0, 0.5f});
  playerName->SetAlignment(ui::Alignment::Left);
  playerName->SetText(entry.playerName);
  // Both badges are built in the same place at the right edge, and entry.Qualified decides below
  // which one of them is active.
  auto mark = [&](std::string name, Color fill, std::string_view icon) {
    ui::Image& badge = Panel(*this, std::move(name), fill, 26);
    badge.Look().Shadow = false;
    badge.Place({1, 0.5f}, {-14, 0}, {52, 52}, {1, 0.5f});
    auto& glyph = badge.Emplace<ui::Image>("Icon", ui::ImageKind::Sprite);
    glyph.SetSprite(icon);
    glyph.Stretch(10, 10, 10, 10);
    glyph.SetPreserveAspect(true);
    glyph.SetRaycastTarget(false);
    return &badge;
  };
  qualifiedMark = mark("Qualified", theme.Primary, "ui/icons/check");
  eliminatedMark = mark("Eliminated", theme.Danger, "ui/icons/close");
  qualifiedMark->SetActive(entry.Qualified);
  eliminatedMark->SetActive(!entry.Qualified);
}

QualifiedView::QualifiedView() : UIScreen<QualifiedView>("QualifiedView") {
  Stretch();
  auto& backdrop = Emplace<ui::Image>("Backdrop", ui::ImageKind::Rectangle);
  backdrop.Stretch();
  backdrop.SetColor(Color::Hex(0x36C275));
  AddGlow(*this, {0, 0});
  const ui::Theme& theme = ui::CurrentTheme();
  auto& badge = Panel(*this, "Remaining", theme.Panel, 80);
  badge.Place({0.5f, 0}, {0, 40}, {520, 160}, {0.5f, 0});
  remainingLabel = &badge;
  remainingText = &Text(badge, "Text", 110, theme.Text, theme.Text, 0);
  remainingText->Place({0, 0.5f}, {30, 0}, {200, 150}, {0, 0.5f});
  auto& caption = Text(badge, "Caption", theme.BodyText, theme.TextMuted, theme.Text, 0);
  caption.Place({1, 0.5f}, {-30, 0}, {260, 100}, {1, 0.5f});
  caption.SetAlignment(ui::Alignment::Left);
  caption.SetText("players left");
  auto& list = Emplace<ui::Node>("List");
  // The 240 keeps the grid clear of the badge above it, which ends at 40 + 160 = 200.
  list.Stretch(40, 240, 40, 40);
  auto& grid = list.SetLayoutGroup<ui::GridLayoutGroup>();
  grid.CellSize = {340, 110};
  grid.CellSpacing = {20, 22};
  grid.Fit = ui::GridLayoutGroup::Constraint::Flexible;  // five across a landscape screen, three upright
  grid.ChildAlignment = ui::Alignment::Top;
  entriesParent = &list;
}

void QualifiedView::Refresh(const QualifiedState& state) {
  ShowScreen(state.Visible);
  // Entries follow the rules' list: new ones are made, gone ones destroyed.
  for (auto it = items.begin(); it != items.end();) {
    const bool kept =
        std::any_of(state.Entries.begin(), state.Entries.end(),
                    [&](const std::unique_ptr<QualifiedEntry>& e) { return e->Id == it->first; });
    if (kept) {
      ++it;
      continue;
    }
    // The map holds only a raw pointer, so the node is removed through Destroy and the pointer
    // erased right after; erase returns the next valid iterator, which is why the loop header
    // doesn't advance.
    it->second->Destroy();
    it = items.erase(it);
  }
  for (const std::unique_ptr<QualifiedEntry>& entry : state.Entries) {
    auto found = items.find(entry->Id);
    QualifiedItem* item =
        found != items.end() ? found->second : &entriesParent->Emplace<QualifiedItem>(*entry);
    items[entry->Id] = item;
    // OffsetY counts upwards and the UI offset downwards, hence the sign. A falling entry at -250
    // sits 250 lower with opacity 0.75; at -1000 it is fully transparent, and the clamp holds it
    // there.
    item->SetLocalOffset({0, -entry->OffsetY});
    item->SetOpacity(std::clamp(1 + entry->OffsetY / 1000, 0.0f, 1.0f));
  }
  if (!state.Visible) return;
  remainingText->SetText(state.remainingText);
  remainingLabel->SetLocalOffset({0, -state.RemainingLabelY});
}

// ---- RoundOverView ------------------------------------------------------------------------------

RoundOverView::RoundOverView(std::function<void()> exit) : UIScreen<RoundOverView>("RoundOverView") {
  Stretch();
  SetRaycastTarget(false);
  const ui::Theme& theme = ui::CurrentTheme();
  // Builds one banner, inactive at first, and hands its label out through text so that Refresh can
  // scale it apart from the background.
  auto banner = [&](std::string name, Color color, std::string_view caption, ui::Label*& text, bool star) {
    ui::Image& background = Panel(*this, std::move(name), color, 0);
    background.Place({0.5f, 0.42f}, {0, 0}, {2400, 250}, {0.5f, 0.5f});
    background.Look().Shadow = true;
    for (float edge : {0.0f, 1.0f}) {
      auto& stripe = background.Emplace<ui::Image>("Edge", ui::ImageKind::Rectangle);
      stripe.Place({0.5f, edge}, {0, edge == 0 ? 14.0f : -14.0f}, {2400, 10}, {0.5f, edge});
      stripe.SetColor(Color::Hex(0xFFFFFF, 150));
      stripe.SetRaycastTarget(false);
    }
    text = &Text(background, "Text", 150, theme.TextOnColor, ui::Theme::Darker(color, 0.45f), 10);
    text->Stretch(0, 0, 0, 0);
    text->SetText(caption);
    if (star) {
      for (float side : {-1.0f, 1.0f}) {
        // The stars are children of the label, so they pop in and hide with the text; side puts
        // one 470 units to the left of centre and one to the right.
        auto& icon = text->Emplace<ui::Image>("Star", ui::ImageKind::Sprite);
        icon.SetSprite("ui/icons/star");
        icon.SetPreserveAspect(true);
        icon.Place({0.5f, 0.5f}, {side * 470, 0}, {130, 130}, {0.5f, 0.5f});
        icon.SetRaycastTarget(false);
      }
    }
    background.SetActive(false);
    return &background;
  };
  qualified = banner("Qualified", theme.Primary, "Qualified!", qualifiedText, true);
  eliminated = banner("Eliminated", theme.Danger, "Eliminated!", eliminatedText, false);
  roundOver = banner("RoundOver", theme.Warning, "Round over!", roundOverText, false);
  exitButtonObject = &Emplace<ui::Button>("Exit", "Exit");
  exitButtonObject->Place({1, 1}, {-60, -60}, {320, 160}, {1, 1});
  exitButtonObject->SetColors(theme.WarningButton());
  // The click leads to exit, which RoundTransitions binds to RoundRules::ExitCoreGame. An empty
  // function is allowed and makes the click do nothing.
  Keep(exitButtonObject->OnClicked.Subscribe([exit = std::move(exit)] {
    if (exit) exit();
  }));
  exitButtonObject->SetActive(false);
  spectatingObject = &Panel(*this, "Spectating", Color::Hex(0x2B2D42, 170), 40);
  spectatingObject->Place({0.5f, 1}, {0, -60}, {460, 90}, {0.5f, 1});
  ui::Label& spectatingText =
      Text(*spectatingObject, "Text", theme.HeadingText * 0.85f, theme.TextOnColor, theme.Text, 0);
  spectatingText.Stretch(20, 0, 20, 0);
  spectatingText.SetText("spectating");
  spectatingObject->SetActive(false);
}

void RoundOverView::Refresh(const RoundOverState& state) {
  ShowScreen(state.Visible);
  if (!state.Visible) return;
  struct Pair {
    RoundBanner banner;
    ui::Image* background;
    ui::Label* text;
  };
  for (const Pair& pair : {Pair{RoundBanner::Qualified, qualified, qualifiedText},
                           Pair{RoundBanner::Eliminated, eliminated, eliminatedText},
                           Pair{RoundBanner::RoundOver, roundOver, roundOverText}}) {
    // Banner holds one value, so at most one background is active, and None switches all three
    // off.
    const bool on = state.Banner == pair.banner;
    pair.background->SetActive(on);
    if (!on) continue;
    pair.background->SetLocalOffset({state.BackgroundX, 0});
    pair.text->SetActive(state.TextShown);
    pair.text->SetLocalScale({state.TextScale, state.TextScale});
  }
  exitButtonObject->SetActive(state.ExitShown);
  exitButtonObject->SetLocalScale({state.ExitScale, state.ExitScale});
  // Both flags are needed: SpectatingShown is set by the banner sequence, while spectating is true
  // only after FollowEntity has accepted an entity.
  spectatingObject->SetActive(state.SpectatingShown && state.spectating);
  spectatingObject->SetLocalScale({state.SpectatingScale, state.SpectatingScale});
}

// ---- CoreTutorialView ---------------------------------------------------------------------------

CoreTutorialView::CoreTutorialView() : UIScreen<CoreTutorialView>("CoreTutorialView") {
  Stretch();
  SetRaycastTarget(false);
  const ui::Theme& theme = ui::CurrentTheme();
  auto& panel = Panel(*this, "Panel", theme.Panel, 48);
  panel.Place({0.5f, 0}, {0, 60}, {1100, 200}, {0.5f, 0});
  auto& text = Text(panel, "Text", theme.HeadingText * 0.8f, theme.Text, theme.Text, 0);
  text.Stretch(40, 10, 40, 10);
  text.SetText("Run right with the joystick and jump over the gaps to reach the finish!");
  // Replaces the ShrinkToFit set by Text, so the long sentence breaks into lines instead of
  // shrinking.
  text.SetOverflow(ui::TextOverflow::Wrap);
}

// ---- RoundTransitions ---------------------------------------------------------------------------

RoundTransitions::RoundTransitions(ui::Node& parent, lattice::app::TweenManager& tweenManager,
                                   SimEventHub& hub, RoundHooks roundHooks, uint32_t seed)
    : tweens(tweenManager), hooks(roundHooks), rules(tweenManager, std::move(roundHooks), seed) {
  // The initialiser list above copies roundHooks into hooks before rules takes it by move. Members
  // initialise in declaration order, so hooks has to stay declared ahead of rules, or it would
  // copy an emptied object.
  QualifiedView::Create(parent);
  MapSelectionView::Create(parent);
  GameStartCountdownView::Create(parent);
  RoundOverView::Create(parent, [this] { rules.ExitCoreGame(); });
  CoreTutorialView::Create(parent);
  using lattice::EventInfo;
  subscriptions.push_back(hub.Subscribe<game::EventCoreGameEntered>(
      [this](const game::EventCoreGameEntered&, const EventInfo&) { rules.OnCoreGameEntered(); }));
  subscriptions.push_back(hub.Subscribe<game::EventMatchStartCounter>(
      [this](const game::EventMatchStartCounter& e, const EventInfo&) {
        rules.OnMatchStartCounter(e.CounterValue);
      }));
  subscriptions.push_back(hub.Subscribe<game::EventPlayerQualified>(
      [this](const game::EventPlayerQualified& e, const EventInfo&) { rules.OnPlayerQualified(e); }));
  subscriptions.push_back(hub.Subscribe<game::EventPlayerEliminated>(
      [this](const game::EventPlayerEliminated& e, const EventInfo&) { rules.OnPlayerEliminated(e); }));
  subscriptions.push_back(hub.Subscribe<game::EventRoundFinished>(
      [this](const game::EventRoundFinished&, const EventInfo&) { rules.OnRoundFinished(); }));
  subscriptions.push_back(hub.Subscribe<game::EventMapChanged>(
      [this](const game::EventMapChanged&, const EventInfo&) { rules.OnMapChanged(); }));
}

RoundTransitions::~RoundTransitions() {
  // Subscriptions go first, so their handlers, which capture this, can't reach the rules during
  // teardown. The exit handler captures this as well and is owned by the RoundOverView screen
  // destroyed below.
  subscriptions.clear();
  QualifiedView::DestroyScreen();
  MapSelectionView::DestroyScreen();
  GameStartCountdownView::DestroyScreen();
  RoundOverView::DestroyScreen();
  CoreTutorialView::DestroyScreen();
}

lattice::EntityHandle RoundTransitions::CameraEntity(lattice::EntityHandle local) const {
  const RoundOverState& state = rules.RoundOver();
  // Both parts are tested, because StartSpectating can switch spectating off and leave an old
  // handle in spectated.
  return state.spectating && state.spectated ? *state.spectated : local;
}

void RoundTransitions::Update(float seconds) {
  // Has to come before the refreshes: once the session is gone it clears ShownMap, and
  // MapSelectionView then hides instead of giving the preview a pointer into that session's
  // assets.
  rules.Update(seconds);
  lattice::SessionRunner* runner = hooks.Runner ? hooks.Runner() : nullptr;
  const lattice::AssetDatabase* assets = nullptr;
  if (runner != nullptr && runner->IsRunning()) assets = &runner->View(true).Assets();
  if (auto* view = QualifiedView::Instance()) view->Refresh(rules.Qualified());
  if (auto* view = MapSelectionView::Instance()) view->Refresh(rules.Roulette(), assets, tweens);
  if (auto* view = GameStartCountdownView::Instance()) view->Refresh(rules.Countdown(), tweens);
  if (auto* view = RoundOverView::Instance()) view->Refresh(rules.RoundOver());
  CoreTutorialView::ShowScreen(rules.TutorialOverlayShown());
}

}  // namespace client
