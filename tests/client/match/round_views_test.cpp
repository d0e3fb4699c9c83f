#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "client/match/match_session.h"
#include "client/match/round_views.h"
#include "engine/app/recording_audio.h"
#include "engine/app/ui/canvas.h"
#include "framework/services/audio/game_audio.h"
#include "simulation/model/model.h"
#include "simulation/rules/finish_system.h"
#include "tools/content/content_loader.h"

namespace client {
namespace {

using Foundry::Proto::AudioClipType;

// What one counter value showed once every view had handled it, and the sounds since the previous one.
struct CounterStep {
  int Map = 0;  // maps finished
  int Value = 0;
  double At = 0;  // clock time, s
  bool Qualified = false, Roulette = false, Countdown = false;
  std::string CountdownText;
  std::vector<std::string> Sounds;
};

// A local match played tick by tick on a fake clock (1/60 s a frame), with the round views on a canvas,
// the tweens and a recording sound device. `local` names the entity the views treat as the local player
// (null: the match's own local slot).
struct RoundMatch {
  explicit RoundMatch(std::vector<std::string> maps, lattice::EntityHandle local = {},
                      bool tutorialDone = true)
      : localOverride(local), tutorial(tutorialDone) {
    eliminations = hub.Subscribe<game::EventPlayerEliminated>(
        [this](const game::EventPlayerEliminated& e, const lattice::EventInfo&) {
          lattice::SimFrame frame = session->Runner()->View(true);
          if (game::GlobalsOf(frame).MapsFinished == 0 && firstOut.IsNull()) firstOut = e.PlayerEntity;
          const bool last = game::FinishSystem::IsLastMap(frame);
          if (last && e.Position == 1) {
            winner = e.PlayerEntity;
            winnerEliminated = true;
          }
          if (last && e.Position != 1 && lastMapOut.first.IsNull()) lastMapOut = {e.PlayerEntity, e.Position};
        });
    qualifications = hub.Subscribe<game::EventPlayerQualified>(
        [this](const game::EventPlayerQualified& e, const lattice::EventInfo&) {
          lattice::SimFrame frame = session->Runner()->View(true);
          if (e.Position == 1 && game::FinishSystem::IsLastMap(frame)) winner = e.PlayerEntity;
        });
    loaded = content::LoadContent(LATTICE_TEST_CONTENT);
    EXPECT_TRUE(loaded.Ok());
    content::ReadMatchTemplate(std::string(LATTICE_TEST_CONTENT) + "/settings/GameSettings.json", config);
    std::string error;
    LocalMatchSetup setup{std::move(maps), 7};
    setup.ScriptedLocalPlayer = true;
    session = LocalMatchSession::Create(loaded, config, setup, &error);
    EXPECT_TRUE(session) << error;
    auto backend = std::make_unique<lattice::app::RecordingAudio>();
    audio = backend.get();
    gameAudio = std::make_unique<Foundry::Proto::GameAudio>(
        std::move(backend), std::make_unique<lattice::app::RecordingHaptics>(), LATTICE_TEST_CONTENT);
    hub.Attach(&session->Runner()->Events());

    RoundHooks hooks;
    hooks.Runner = [this] { return connected ? session->Runner() : nullptr; };
    hooks.TutorialDone = [this] { return tutorial; };
    hooks.FinishTutorial = [this] { tutorial = true; };
    hooks.Play = [](AudioClipType type) { Foundry::Proto::MetaAudioManager::Instance().PlaySFX(type); };
    hooks.ShowHud = [this] { hudShown.push_back(clock.Time()); };
    hooks.LocalPlayerEntity = [this] { return LocalEntity(); };
    hooks.FollowEntity = [this](lattice::EntityHandle entity) {
      followed.push_back(entity);
      return true;
    };
    hooks.Disconnect = [this] { connected = keepPlaying; };
    hooks.ShowResults = [this](lattice::EntityHandle entity, int position) {
      results.push_back({entity, position});
    };
    hooks.ResultsShown = [this] { return !results.empty(); };
    hooks.Log = [this](std::string_view line) { log.emplace_back(line); };
    transitions = std::make_unique<RoundTransitions>(canvas, tweens, hub, hooks);
    transitions->OnSessionStarted();
    observer = hub.Subscribe<game::EventMatchStartCounter>(
        [this](const game::EventMatchStartCounter& e, const lattice::EventInfo&) { Record(e.CounterValue); });
  }
  ~RoundMatch() {
    transitions.reset();
    hub.Attach(nullptr);
  }

  lattice::EntityHandle LocalEntity() {
    if (!localOverride.IsNull()) return localOverride;
    lattice::SimFrame frame = session->Runner()->View(true);
    auto links = frame.MakeFilter<game::PlayerLink>(false);
    lattice::EntityHandle entity;
    game::PlayerLink* link;
    while (links.Next(entity, link))
      if (link->Id.Index == session->LocalSlot()) return entity;
    return {};
  }

  // One app frame: a tick, the views' frame, the tweens.
  bool Frame() {
    clock.Advance(1.0 / 60);
    if (connected && !session->StepOnce()) return false;
    transitions->Update(static_cast<float>(clock.UnscaledDeltaTime()));
    tweens.Update(clock);
    return true;
  }
  // Frames until `done` or the match is decided and every view settled (at most `limit` frames).
  void Play(int limit, const std::function<bool()>& done = {}) {
    for (int i = 0; i < limit && (!done || !done()); ++i)
      ASSERT_TRUE(Frame());
  }

  void Record(int value) {
    lattice::SimFrame frame = session->Runner()->View(true);
    CounterStep step;
    step.Map = game::GlobalsOf(frame).MapsFinished;
    step.Value = value;
    step.At = clock.Time();
    const RoundRules& rules = transitions->Rules();
    step.Qualified = rules.Qualified().Visible;
    step.Roulette = rules.Roulette().Visible;
    step.Countdown = rules.Countdown().Visible;
    step.CountdownText = rules.Countdown().countdownText;
    step.Sounds = TakeSounds();
    steps.push_back(step);
  }
  std::vector<std::string> TakeSounds() {
    std::vector<std::string> sounds;
    for (const std::string& call : audio->PlaybackCalls()) {
      if (call.rfind("PlaySound ", 0) != 0) continue;
      sounds.push_back(call.substr(10, call.find(' ', 10) - 10));
    }
    audio->ClearCalls();
    return sounds;
  }

  content::LoadedContent loaded;
  game::RuntimeConfig config;
  std::unique_ptr<LocalMatchSession> session;
  lattice::app::RecordingAudio* audio = nullptr;
  std::unique_ptr<Foundry::Proto::GameAudio> gameAudio;
  SimEventHub hub;
  lattice::app::ui::Canvas canvas{"Canvas"};
  lattice::app::TweenManager tweens;
  lattice::app::FrameClock clock;
  std::unique_ptr<RoundTransitions> transitions;
  lattice::app::Subscription eliminations, qualifications, observer;
  lattice::EntityHandle localOverride, winner, firstOut;  // winner: position 1 on the last map
  bool winnerEliminated = false;
  std::pair<lattice::EntityHandle, int> lastMapOut;  // the first out on the last map, and its position
  bool tutorial = true, connected = true;
  bool keepPlaying = false;  // the session goes on after the views disconnect
  std::vector<double> hudShown;
  std::vector<lattice::EntityHandle> followed;
  std::vector<std::pair<lattice::EntityHandle, int>> results;
  std::vector<std::string> log;
  std::vector<CounterStep> steps;
};

std::vector<std::string> Sounds(std::initializer_list<const char*> names) {
  return {names.begin(), names.end()};
}

TEST(RoundTransitions, RemainingPlayersFollowTheConfiguration) {
  game::RuntimeConfig config;
  config.PlayersOutRound1 = 6;
  config.PlayersOutRound2 = 4;
  config.PlayersOutRound3 = 3;
  const std::pair<int, int> cases[] = {{0, 20}, {1, 14}, {2, 10}, {3, 7}, {4, 1}, {-1, 1}};
  for (auto [mapsFinished, remaining] : cases)
    EXPECT_EQ(RemainingPlayers(mapsFinished, config), remaining) << mapsFinished;
}

const std::vector<std::string> MAPS{"EliminationPit", "RaceMeadow", "RaceCanyon"};

// Who wins the match, and who is out first (a match is the same every run).
struct Outcome {
  lattice::EntityHandle Winner, FirstOut;
  bool WinnerEliminated = false;
  std::pair<lattice::EntityHandle, int> LastMapOut;
};
const Outcome& MatchOutcome(const std::vector<std::string>& maps = MAPS) {
  static std::map<std::vector<std::string>, Outcome> outcomes;
  auto known = outcomes.find(maps);
  if (known != outcomes.end()) return known->second;
  RoundMatch match(maps);
  match.keepPlaying = true;
  match.Play(60 * 1200, [&] { return !match.winner.IsNull() && !match.lastMapOut.first.IsNull(); });
  return outcomes[maps] = Outcome{match.winner, match.firstOut, match.winnerEliminated, match.lastMapOut};
}

// The default times (countdown 3 s, map showing 6 s, qualified list 10 s): the first map counts 9..0,
// the second 19..0; each value shows its view, the countdown ticks once per value and says "GO!".
TEST(RoundTransitions, TheCounterTimelineWithTheDefaultTimes) {
  ASSERT_FALSE(MatchOutcome().Winner.IsNull());
  RoundMatch match(MAPS, MatchOutcome().Winner);
  ASSERT_EQ(match.config.CountDownTime.Raw, 3 * 65536);
  ASSERT_EQ(match.config.MapShowingTime.Raw, 6 * 65536);
  // Up to the second map's GO.
  auto goes = [&] {
    return std::count_if(match.steps.begin(), match.steps.end(),
                         [](const CounterStep& s) { return s.Map == 1 && s.Value == 0; });
  };
  match.Play(60 * 300, [&] { return goes() == 2; });
  struct Expect {
    int map, value;
    bool qualified, roulette, countdown;  // "GO!" keeps the countdown up for half a second
    std::vector<std::string> sounds;
  };
  std::vector<Expect> expected;
  for (int map : {0, 1}) {
    const int top = map == 0 ? 9 : 19;
    for (int v = top; v >= 0; --v) {
      Expect e{map, v, map > 0 && v > 9, v > 3 && v <= 9, v <= 3, {}};
      if (v == top && map > 0) e.sounds = Sounds({"UIQualify"});
      if (v >= 1 && v <= 3) e.sounds = Sounds({"UICountdownTick"});
      if (v == 0) e.sounds = Sounds({"UICountdownGo"});
      expected.push_back(e);
    }
    // The map starts on the next tick with a second 0: "GO!" and its sound again.
    expected.push_back(expected.back());
  }
  std::vector<CounterStep> seen;
  for (const CounterStep& step : match.steps)
    if (step.Map <= 1) seen.push_back(step);
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Expect& e = expected[i];
    const CounterStep& s = seen[i];
    SCOPED_TRACE("map " + std::to_string(e.map) + " value " + std::to_string(e.value));
    EXPECT_EQ(s.Map, e.map);
    EXPECT_EQ(s.Value, e.value);
    EXPECT_EQ(s.Qualified, e.qualified);
    EXPECT_EQ(s.Roulette, e.roulette);
    EXPECT_EQ(s.Countdown, e.countdown);
    const std::string text = e.value == 0 ? "GO!" : std::to_string(e.value) + "...";
    EXPECT_EQ(s.CountdownText, text);
    // Sounds heard since the previous value (the local player's own results on map 0 come in between).
    std::vector<std::string> ui;
    for (const std::string& sound : s.Sounds)
      if (sound.rfind("UICountdown", 0) == 0 || sound == "UIQualify") ui.push_back(sound);
    EXPECT_EQ(ui, e.sounds);
  }
  // The HUD comes back half a second after each GO (twice: once for each 0), and with the next map.
  ASSERT_GE(match.hudShown.size(), 3u);
  EXPECT_NEAR(match.hudShown[1] - match.hudShown[0], 1.0 / 60, 1e-6);
  EXPECT_NEAR(match.hudShown[0] - seen[10].At, RoundRules::GO_SECONDS, 1.0 / 60 + 1e-6);  // within the frame
}

// The roulette shows four random pictures (never the next map, never the tutorial) a second apart, then
// the next map itself.
TEST(RoundTransitions, TheRouletteSettlesOnTheNextMap) {
  RoundMatch match(MAPS);
  match.Play(3);
  const RouletteState& roulette = match.transitions->Rules().Roulette();
  ASSERT_TRUE(roulette.Visible);
  lattice::SimFrame frame = match.session->Runner()->View(true);
  const auto* next = frame.FindAsset<lattice::MapAsset>(frame.Map());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(roulette.finalAssetGuid, next->UserAsset.Id);
  std::vector<std::string> pictures;
  std::vector<bool> final;
  uint32_t seenPicture = 0;
  for (int frameNo = 0; frameNo < 60 * 5 + 10; ++frameNo) {
    if (roulette.Pictures != seenPicture) {
      seenPicture = roulette.Pictures;
      pictures.push_back(roulette.ShownMap->SceneName);
      final.push_back(roulette.finalMapSet);
    }
    ASSERT_TRUE(match.Frame());
  }
  ASSERT_EQ(pictures.size(), 5u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NE(pictures[i], MAPS[0]) << i;
    EXPECT_NE(pictures[i], "Tutorial") << i;
    EXPECT_FALSE(final[i]);
  }
  EXPECT_EQ(pictures[4], MAPS[0]);
  EXPECT_TRUE(final[4]);
  EXPECT_TRUE(MapSelectionView::Instance() != nullptr);
}

// From the second map on the list opens with the qualified sound, brings the remaining number back
// after 2 s and counts from the last number down to the new one every 0.2 s, dropping eliminated entries.
TEST(RoundTransitions, TheQualifiedListCountsDown) {
  ASSERT_FALSE(MatchOutcome().Winner.IsNull());
  RoundMatch match(MAPS, MatchOutcome().Winner);
  const QualifiedState& list = match.transitions->Rules().Qualified();
  match.Play(60 * 300, [&] { return list.Visible; });
  ASSERT_TRUE(list.Visible);
  EXPECT_EQ(list.RemainingLabelY, RoundRules::LABEL_DROP);
  const size_t eliminated = list.disqualifiedHolders.size();
  ASSERT_EQ(list.Entries.size(), 20u);  // everybody was decided on the first map
  EXPECT_EQ(eliminated, static_cast<size_t>(match.config.PlayersOutRound1));
  std::vector<std::pair<double, std::string>> shown;
  const double opened = match.clock.Time();
  std::string last = list.remainingText;
  while (match.clock.Time() - opened < 5) {  // the last drop ends 2.3 + 6 * 0.2 + 1 s after opening
    ASSERT_TRUE(match.Frame());
    if (list.remainingText != last) shown.push_back({match.clock.Time() - opened, last = list.remainingText});
  }
  EXPECT_EQ(list.RemainingLabelY, 0);
  const int to = 20 - match.config.PlayersOutRound1;
  std::vector<std::string> values;
  for (auto& [at, text] : shown)
    values.push_back(text);
  std::vector<std::string> expected;
  for (int x = 19; x >= to; --x)  // 20 is shown first, and already was
    expected.push_back(std::to_string(x));
  EXPECT_EQ(values, expected);
  ASSERT_FALSE(shown.empty());
  EXPECT_NEAR(shown.front().first, 2.3 + 0.4, 0.05);  // 2 s wait, 0.3 s slide, then 20 and 19
  for (size_t i = 1; i < shown.size(); ++i)
    EXPECT_NEAR(shown[i].first - shown[i - 1].first, 0.2, 0.02);
  size_t dropped = 0;
  for (const QualifiedEntry* entry : list.disqualifiedHolders)
    if (entry->OffsetY < -999) ++dropped;
  EXPECT_EQ(dropped, eliminated);
  for (const auto& entry : list.Entries) {
    if (entry->Qualified) {
      EXPECT_EQ(entry->OffsetY, 0);
    }
  }
  // The list closes as the roulette opens.
  match.Play(60 * 20, [&] { return !list.Visible; });
  EXPECT_TRUE(match.transitions->Rules().Roulette().Visible);
  EXPECT_TRUE(list.Entries.empty());
}

// A match ends on the results of its winner, straight from its last map: a three-map match qualifies
// several there and the first goes to the results as position 1 (no banner to be stuck on); a four-map
// match's last map eliminates everybody, the winner with position 1 and without the elimination sound.
TEST(RoundTransitions, AMatchReachesTheResultsForItsWinner) {
  const struct {
    std::vector<std::string> maps;
    bool winnerEliminated;
  } cases[] = {
      {MAPS, false},
      {{"EliminationPit", "RaceMeadow", "EliminationStorm", "RaceCanyon"}, true},
  };
  for (const auto& c : cases) {
    const std::vector<std::string>& played = c.maps;
    SCOPED_TRACE(std::to_string(played.size()) + " maps");
    const lattice::EntityHandle winner = MatchOutcome(played).Winner;
    ASSERT_FALSE(winner.IsNull());
    EXPECT_EQ(MatchOutcome(played).WinnerEliminated, c.winnerEliminated);
    RoundMatch match(played, winner);
    match.Play(60 * 1200, [&] { return !match.results.empty(); });
    ASSERT_EQ(match.results.size(), 1u);
    EXPECT_EQ(match.results[0].first, winner);
    EXPECT_EQ(match.results[0].second, 1);
    lattice::SimFrame frame = match.session->Runner()->View(true);
    EXPECT_EQ(game::GlobalsOf(frame).MapsFinished + 1, static_cast<int>(played.size()));
    EXPECT_FALSE(match.connected);
    const RoundRules& rules = match.transitions->Rules();
    EXPECT_FALSE(rules.RoundOver().Visible || rules.Countdown().Visible || rules.Qualified().Visible ||
                 rules.Roulette().Visible);
    const std::vector<std::string> sounds = match.TakeSounds();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "UIGetEliminated"), 0);
  }
}

// Out on the last map of a three-map match: straight to the results with the elimination sound, no
// banner (nothing would come after it).
TEST(RoundTransitions, OutOnTheLastMapGoesStraightToTheResults) {
  const auto [out, position] = MatchOutcome().LastMapOut;
  ASSERT_FALSE(out.IsNull());
  RoundMatch match(MAPS, out);
  bool bannerOnLastMap = false;
  match.Play(60 * 1200, [&] {
    lattice::SimFrame frame = match.session->Runner()->View(true);
    if (game::FinishSystem::IsLastMap(frame) && match.transitions->Rules().RoundOver().Visible &&
        match.transitions->Rules().RoundOver().Banner == RoundBanner::Eliminated)
      bannerOnLastMap = true;
    return !match.results.empty();
  });
  ASSERT_EQ(match.results.size(), 1u);
  EXPECT_EQ(match.results[0], std::make_pair(out, position));
  EXPECT_FALSE(bannerOnLastMap);
  const std::vector<std::string> sounds = match.TakeSounds();
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "UIGetEliminated"), 1);
}

TEST(RoundTransitions, AnEliminatedPlayerLeavesWhenItsRoundEnds) {
  const lattice::EntityHandle out = MatchOutcome().FirstOut;
  ASSERT_FALSE(out.IsNull());
  RoundMatch player(MAPS, out);
  const RoundOverState& state = player.transitions->Rules().RoundOver();
  player.Play(60 * 300, [&] { return state.isLocalEliminated; });
  ASSERT_TRUE(state.Visible);
  EXPECT_EQ(state.Banner, RoundBanner::Eliminated);
  EXPECT_EQ(player.TakeSounds(), Sounds({"UIGetEliminated"}));
  // The banner slides in, the exit button pops in, the banner leaves and spectating starts.
  player.Play(60 * 3);
  EXPECT_TRUE(state.ExitShown);
  EXPECT_TRUE(state.SpectatingShown);
  EXPECT_EQ(state.BackgroundX, RoundRules::OFF_RIGHT);
  // Spectating follows the last agent (in iteration order) that is still undecided, and moves on when it
  // is decided.
  ASSERT_TRUE(state.spectating);
  EXPECT_NE(std::find(player.log.begin(), player.log.end(), "CAMERA SET"), player.log.end());
  auto lastUndecided = [&] {
    lattice::SimFrame frame = player.session->Runner()->View(true);
    lattice::EntityHandle last;
    auto agents = frame.MakeFilter<game::Agent>(false);
    lattice::EntityHandle entity;
    game::Agent* agent;
    while (agents.Next(entity, agent))
      if (entity != out && !agent->IsEliminated() && !agent->IsFinished()) last = entity;
    return last;
  };
  for (int i = 0; i < 60 * 3 && state.spectating; ++i) {
    ASSERT_EQ(player.followed.back(), lastUndecided());
    ASSERT_TRUE(player.Frame());
  }
  player.Play(60 * 300, [&] { return !player.results.empty(); });
  ASSERT_EQ(player.results.size(), 1u);
  EXPECT_EQ(player.results[0].first, out);
  EXPECT_GT(player.results[0].second, 1);
  // Nothing of the next map shows for them.
  player.connected = true;
  player.Play(60 * 25);
  for (const CounterStep& step : player.steps) {
    if (step.Map > 0) {
      EXPECT_FALSE(step.Qualified || step.Roulette || step.Countdown) << step.Value;
    }
  }
}

// While the tutorial is not done the countdown and roulette stay away, the overlay guides, and any
// elimination ends the tutorial.
TEST(RoundTransitions, TheTutorialOverlay) {
  RoundMatch match({"RaceMeadow"}, {}, false);
  match.Play(60 * 12, [&] { return !match.steps.empty() && match.steps.back().Value == 2; });
  EXPECT_TRUE(match.transitions->Rules().TutorialOverlayShown());
  EXPECT_FALSE(match.transitions->Rules().Countdown().Visible);
  match.Play(60 * 3, [&] { return match.steps.back().Value == 0; });
  EXPECT_FALSE(match.transitions->Rules().TutorialOverlayShown());
  match.Play(60 * 120, [&] { return match.tutorial; });
  EXPECT_TRUE(match.tutorial);
  EXPECT_FALSE(match.connected);
}

}  // namespace
}  // namespace client
