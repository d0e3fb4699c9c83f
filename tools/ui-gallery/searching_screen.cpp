/*
 * Stages the quick-match screen with content, a relay server and a player profile of its own, and
 * reports when it is ready to capture. Create fills a State, points process-wide singletons at it
 * and then shows the view, whose search is built through a hook that reads that State. Service
 * must run each frame to drive the shared client, while Ready polls the view. Destruction undoes
 * the global setup, so one preview should be alive at a time.
 */
#include "searching_screen.h"

#include "client/lobby/message_boxes.h"
#include "client/lobby/searching_players_view.h"
#include "client/lobby/ui_main.h"
#include "client/meta/game_settings.h"
#include "client/meta/player_model.h"
#include "engine/app/preference_store.h"
#include "engine/net/embedded_server.h"
#include "framework/data/proto_data.h"
#include "tools/content/content_loader.h"

// Lives on the heap because the search hook and the current-store pointer refer into it after
// Create returns.
struct SearchingScreenPreview::State {
  std::unique_ptr<lattice::PreferenceStore> store;
  relay::EmbeddedServer server;
  content::LoadedContent loaded;
  Foundry::Proto::ProtoData data;
  std::string variant;
  double waitingSince = -1;
};

std::unique_ptr<SearchingScreenPreview> SearchingScreenPreview::Create(lattice::app::ui::Canvas& canvas,
                                                                       lattice::app::TweenManager& tweens,
                                                                       const std::string& variant,
                                                                       std::string* error) {
  std::unique_ptr<SearchingScreenPreview> preview(new SearchingScreenPreview());
  // Assigned before any step that can fail, so an early return runs the destructor with the state
  // in place and detaches the store.
  auto& s = *(preview->state = std::make_unique<State>());
  s.variant = variant;
  s.store = lattice::PreferenceStore::InMemory();
  lattice::PreferenceStore::SetCurrent(s.store.get());
  s.loaded = content::LoadContent(LATTICE_SOURCE_CONTENT);
  if (!s.loaded.Ok()) {
    *error = s.loaded.Errors.front();
    return nullptr;
  }
  if (!s.server.Start({}, error)) return nullptr;

  client::PlayerModel& profile = client::PlayerModel::Instance();
  // Any variant other than "tutorial" counts as regular: both flags become true.
  profile.TutorialDone = variant != "tutorial";
  profile.FirstMatchPlayed = variant != "tutorial";
  profile.PlayerName = "Bouncy Bean";
  const client::GameSettings& settings = client::GameSettings::Instance();
  // Index 2 needs at least three entries; with fewer, the profile keeps its existing character.
  if (settings.PlayerAnimationSettings.size() > 2)
    profile.SelectedCharacter = settings.PlayerAnimationSettings[2].Id;

  canvas.Emplace<client::UIMain>();
  client::SearchingHooks hooks;
  // The captures refer to the heap State and the settings singleton, not to locals of Create, so
  // the hook may run later, while the preview lives.
  hooks.MakeQuickMatch = [&s, &settings]() {
    client::QuickMatchWorld world;
    world.Assets = s.loaded.Assets.get();
    world.Data = &s.data;
    world.Settings = &settings;
    world.PlayerPrototype = lattice::AssetRef::FromPath("prototypes/Player");
    world.Factory = [](std::span<const uint8_t>, int, std::string* problem) {
      *problem = "the preview plays no match";
      return std::unique_ptr<lattice::Simulation>();
    };
    // Every poll yields two zero bytes, whatever its argument.
    world.Poll = [](int32_t) { return std::vector<uint8_t>(2); };
    client::NetworkingSettings networking;
    networking.Port = s.server.Port();
    return std::make_unique<client::QuickMatch>(client::UIMain::Client, world, networking);
  };
  auto& view = client::SearchingPlayersView::Create(canvas, tweens, hooks);
  client::ErrorPopup::Create(canvas, tweens);
  view.ShowScreenInstance();
  return preview;
}

SearchingScreenPreview::~SearchingScreenPreview() {
  // The view goes before the client and profile; State, which owns the store, is freed only after
  // this body has cleared the global pointer to it.
  client::SearchingPlayersView::DestroyScreen();
  client::UIMain::Client.reset();
  client::PlayerModel::ClearInstance();
  lattice::PreferenceStore::SetCurrent(nullptr);
}

void SearchingScreenPreview::Service() {
  if (client::UIMain::Client) client::UIMain::Client->Service();
}

bool SearchingScreenPreview::Ready(const lattice::app::FrameClock& clock) const {
  // No search is consulted here, only unscaled clock time.
  if (state->variant == "tutorial") return clock.UnscaledTime() > 2.1;
  const client::SearchingPlayersView* view = client::SearchingPlayersView::Instance();
  const client::QuickMatch* search =
      view != nullptr ? const_cast<client::SearchingPlayersView*>(view)->Search() : nullptr;
  // A missing view, a missing search or another phase all mean not ready; once waiting, 1.8
  // seconds is too early and 1.9 passes.
  if (search == nullptr || search->CurrentPhase() != client::QuickMatch::Phase::Waiting) return false;
  return search->WaitingSeconds() >= 1.9;
}
