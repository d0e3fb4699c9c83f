// lattice-play: what `scripts/play` starts. A match on the content's maps: you steer slot 0 with the
// keyboard (arrows or WASD, Space to jump, Shift to dash, E to push) against 19 bots, from the start
// countdown to the last map. `--headless` runs it without a window (screenshots still work).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "client/match/match_viewer.h"
#include "client/match/match_window.h"
#include "engine/cli/cli.h"
#include "engine/session/session_runner.h"
#include "simulation/game.h"
#include "simulation/model/model.h"
#include "simulation/rules/finish_system.h"
#include "tools/content/content_loader.h"

namespace {

constexpr const char* PLAYER_PROTOTYPE = "prototypes/Player";
constexpr const char* SETTINGS_FILE = "settings/GameSettings.json";

// Tries three places in order: the environment variable, the folders from the current one upwards,
// the path built in. The variable's folder is returned without a look at whether it exists.
// Started in /a/b, the walk tries /a/b/content/maps, then /a/content/maps, then /content/maps.
std::filesystem::path ContentRoot() {
  if (const char* dir = std::getenv("LATTICE_CONTENT_ROOT")) return dir;
  for (std::filesystem::path at = std::filesystem::current_path(); !at.empty(); at = at.parent_path()) {
    if (std::filesystem::exists(at / "content" / "maps")) return at / "content";
    // The parent of the root folder is the root itself and never becomes empty, so without this
    // test the loop would not end when no folder matches.
    if (at == at.parent_path()) break;
  }
  return LATTICE_SOURCE_CONTENT;  // the checkout this program was built from
}

// A character's name: a bot's own, or the nickname its player sent.
std::string NameOf(lattice::SimFrame& frame, lattice::EntityHandle entity) {
  // An active bot component decides first; an entity whose bot is inactive goes on to its player's
  // data, and "someone" is left when neither gives a name.
  if (const auto* bot = frame.TryGet<game::Bot>(entity); bot != nullptr && bot->IsActive)
    return std::string(bot->NickName.View());
  if (const auto* link = frame.TryGet<game::PlayerLink>(entity)) {
    if (const auto* player = frame.GetPlayerData<game::RuntimePlayer>(link->Id); player && player->NickName)
      return *player->NickName;
  }
  return "someone";
}

std::string PlayerName() {
  const char* user = std::getenv("USER");
  if (user == nullptr || std::string(user).empty() || std::string(user) == "root") return "You";
  return user;
}

// The first-run maps that the content has, topped up with other maps eligible for the round.
std::vector<const content::MapSummary*> DefaultMaps(const content::LoadedContent& loaded) {
  std::vector<const content::MapSummary*> maps;
  for (const char* name : {"RaceMeadow", "RaceCanyon", "RaceFactory", "EliminationPit"}) {
    if (const auto* map = loaded.FindMap(name)) maps.push_back(map);
  }
  // The number of maps found is also the first round still to fill. With two of the four names
  // found, the loop starts at round 2, takes the first untaken map eligible for it that is no
  // tutorial, then does the same for round 3. A round with no candidate adds nothing, so the
  // result may hold fewer than four maps, or none.
  for (size_t round = maps.size(); round < 4; ++round) {
    for (const auto& map : loaded.Maps) {
      // Compares addresses, not names, which relies on FindMap handing out pointers into
      // loaded.Maps. The returned list is therefore usable only while loaded lives.
      const bool taken = std::find(maps.begin(), maps.end(), &map) != maps.end();
      if (!taken && !map.IsTutorial && map.RoundEligible[round]) {
        maps.push_back(&map);
        break;
      }
    }
  }
  return maps;
}

}  // namespace

// Works in a fixed order: options, content, match configuration, simulation, event handlers,
// start, window loop. Past the option checks it returns 2 when content, maps or simulation cannot
// be set up, 1 when the session or the window fails, and 0 otherwise, also when the window is
// closed early.
int main(int argc, char** argv) {
  CLI::App app{"Plays a match of Lattice Party: you against 19 bots."};
  int32_t seed = 1;
  std::vector<std::string> mapNames;
  bool headless = false;
  int maxTicks = 0;
  std::vector<std::string> screenshots;
  app.add_option("--seed", seed, "seed of the match");
  app.add_option("--maps", mapNames, "scene names of the maps, 1 to 4 (default: the first-run maps)")
      ->delimiter(',');
  app.add_flag("--headless", headless, "no window; run as fast as possible");
  app.add_option("--max-ticks", maxTicks, "stop after this many ticks (0: no limit)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--screenshot", screenshots, "TICK:FILE.png, repeatable");
  if (const auto exit = lattice::cli::Parse("lattice-play", app, argc, argv)) return *exit;
  const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  // A set SDL_VIDEODRIVER is enough to keep the run windowed without a display variable. This must
  // be settled before the window options and the input source are built, as both depend on
  // headless.
  if (!headless && !display && std::getenv("SDL_VIDEODRIVER") == nullptr) {
    std::printf("no display here (DISPLAY is not set): playing headless, with the local player scripted\n");
    headless = true;
  }

  const std::filesystem::path root = ContentRoot();
  const content::LoadedContent loaded = content::LoadContent(root);
  for (const std::string& problem : loaded.Errors)
    std::cerr << "content: " << problem << "\n";
  if (!loaded.Ok()) return 2;

  game::RuntimeConfig config;
  // Unlike content that fails to load, problems in the settings are only reported: the match goes
  // on with what config holds after the read.
  for (const std::string& problem : content::ReadMatchTemplate(root / SETTINGS_FILE, config)) {
    std::cerr << "settings: " << problem << "\n";
  }
  std::string problem;
  const auto maps = mapNames.empty() ? DefaultMaps(loaded) : loaded.MatchMaps(mapNames, &problem);
  if (!problem.empty()) return lattice::cli::UsageError("lattice-play", problem);
  if (maps.empty()) {
    std::cerr << "lattice-play: the content has no map to play\n";
    return 2;
  }
  config.Seed = seed;
  lattice::AssetRef* slots[] = {&config.Map, &config.Map2, &config.Map3, &config.Map4};
  // DefaultMaps gives at most four maps, one for each slot. With only two, Map3 and Map4 keep what
  // the settings gave them and MapsToPlay becomes 2.
  for (size_t i = 0; i < maps.size(); ++i)
    *slots[i] = lattice::AssetRef::FromPath(maps[i]->Path);
  config.MapsToPlay = static_cast<uint8_t>(maps.size());
  config.RealPlayers = 1;
  if (loaded.Assets->Find(config.SimulationConfig.Id) == nullptr) {
    config.SimulationConfig = lattice::AssetRef::FromPath("configs/Simulation");
  }
  if (loaded.Assets->Find(config.BotPrototype.Id) == nullptr)
    config.BotPrototype = lattice::AssetRef::FromPath("prototypes/Bot");

  std::map<int, std::string> shots;
  for (const std::string& shot : screenshots) {
    if (!client::ParseScreenshot(shot, shots, &problem))
      return lattice::cli::UsageError("lattice-play", problem);
  }

  game::PlatformerGame game;
  std::string error;
  auto sim = lattice::Simulation::Create(game, loaded.Assets, game::RuntimeConfig::ToByteArray(config),
                                         lattice::SimulationSettings{20}, &error);
  if (!sim) {
    std::cerr << "lattice-play: " << error << "\n";
    return 2;
  }
  sim->SetLogSink([](lattice::LogLevel level, std::string_view text) {
    if (level != lattice::LogLevel::Info) std::cerr << text << "\n";
  });
  // The runner takes over the simulation, so sim must not be used after this line. The handlers
  // are subscribed before Start so that they are in place for the first event.
  lattice::SessionRunner runner(std::move(sim));
  bool finished = false;
  std::string winner;  // "you" or the winner's name, once the last map gave out its position 1
  runner.Events().Subscribe<game::EventMatchFinished>(
      [&](const game::EventMatchFinished&, const lattice::EventInfo&) { finished = true; });
  // Position 1 on the last map wins the match: reported eliminated after four maps (one may qualify
  // there), qualified after a shorter match.
  const auto result = [&](lattice::EntityHandle entity, lattice::PlayerSlot slot, int position,
                          bool qualified) {
    lattice::SimFrame frame = runner.View(false);
    // Position 1 on an earlier map is no victory, so the last-map test keeps it from naming a
    // winner. Such results print a line for slot 0 only; other slots stay silent.
    if (position == 1 && game::FinishSystem::IsLastMap(frame)) {
      winner = slot.Index == 0 ? "you" : NameOf(frame, entity);
      std::printf(slot.Index == 0 ? "you won the match!\n" : "%s won the match\n", winner.c_str());
    } else if (slot.Index == 0) {
      std::printf(qualified ? "you qualified in position %d\n" : "you are out, in position %d\n", position);
    }
  };
  runner.Events().Subscribe<game::EventPlayerQualified>(
      [&](const game::EventPlayerQualified& e, const lattice::EventInfo&) {
        result(e.PlayerEntity, e.PlayerRef, e.Position, true);
      });
  runner.Events().Subscribe<game::EventPlayerEliminated>(
      [&](const game::EventPlayerEliminated& e, const lattice::EventInfo&) {
        result(e.PlayerEntity, e.PlayerRef, e.Position, false);
      });
  if (const auto started = runner.Start(); !started.Ok) {
    std::cerr << "lattice-play: " << started.Error << "\n";
    return 1;
  }

  game::RuntimePlayer player;
  player.EntityPrototype = lattice::AssetRef::FromPath(PLAYER_PROTOTYPE);
  player.NickName = PlayerName();
  player.SkinId = "RedBlob";
  const std::vector<uint8_t> playerData = game::RuntimePlayer::ToByteArray(player);
  const auto idle = game::EncodeWireInput(game::WireInput{});

  client::MatchWindowOptions options;
  options.Headless = headless;
  options.KeyboardControl = !headless;
  options.MaxTicks = maxTicks;
  options.Screenshots = shots;
  options.ArtFolder = root / "art";
  const auto source = [&](lattice::SimFrame& frame, lattice::TickInputRecord& record) {
    // Every slot starts the tick with the idle input, so nothing is left over from before; only
    // slot 0 is then marked connected.
    for (auto& slot : record.Slots)
      slot.Input.assign(idle.begin(), idle.end());
    record.Slots[0].Connected = true;
    if (frame.Number() == 0) record.Slots[0].PlayerData = playerData;
    if (headless) {  // without a keyboard the local player just runs and hops
      // Frames divisible by 40 (0, 40, 80) press jump for that one tick; at 60 ticks a second that
      // is a hop every two thirds of a second.
      const game::WireInput run{135, false, frame.Number() % 40 == 0, false};
      const auto bytes = game::EncodeWireInput(run);
      record.Slots[0].Input.assign(bytes.begin(), bytes.end());
    }
  };
  std::printf(
      "Lattice Party: %zu maps, you against 19 bots. Arrows/WASD move, Space jumps, Shift dashes, E pushes, "
      "Esc quits.\n",
      maps.size());
  // The match is over once its last map is decided (no event marks that), or at the match-finished
  // event of a match configured beyond four maps.
  const auto over = [&](lattice::SimFrame& frame) -> std::optional<std::string> {
    // Once true, finished stays true and the rules are not asked again. An empty result means play
    // on, a text ends the match with that message; a winner whose name was not found reads
    // "someone won the match".
    finished = finished || game::FinishSystem::IsMatchDecided(frame);
    if (!finished) return std::nullopt;
    return winner.empty()    ? std::string("Match over")
           : winner == "you" ? "You won the match!"
                             : winner + " won the match";
  };
  const client::MatchWindowResult played = client::RunMatchWindow(runner, options, source, over);
  if (!played.Ok) {
    std::cerr << "lattice-play: " << played.Error << "\n";
    return 1;
  }
  // A decided match is reported with its winner; otherwise Closed tells a closed window from
  // another stop. 5400 ticks print as 90.0 s.
  if (finished) {
    std::printf("match over after %d ticks (%.1f s of play): %s\n", played.Ticks, played.Ticks / 60.0,
                winner.empty()    ? "no winner"
                : winner == "you" ? "you won"
                                  : (winner + " won").c_str());
  } else {
    std::printf("%s after %d ticks (%.1f s of play)\n", played.Closed ? "window closed" : "stopped",
                played.Ticks, played.Ticks / 60.0);
  }
  return 0;
}
