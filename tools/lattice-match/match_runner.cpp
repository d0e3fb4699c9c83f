/*
 * Turns a set of options or a recorded file into a running local session and steps it tick by tick
 * until the match is decided, a limit is reached or something stops it. Create and FromRecording
 * both end in StartSession, which hooks up the event handlers and the recorder before the first
 * tick. The handlers and the Report methods only append to the shared pending list, and Run hands
 * that list out after each step and empties it. A recording is one JSON object per line: a header,
 * consecutive ticks, then an end line with the final checksum. The session is built from the
 * serialized configuration bytes, so a replay starts from the same bytes that were recorded.
 */
#include "tools/lattice-match/match_runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/text/json_nesting.h"
#include "simulation/model/commands.h"
#include "simulation/rules/finish_system.h"

namespace match {
namespace {

constexpr int JUMP_PERIOD = 48;     // ticks between the starts of a scripted human's jumps
constexpr int JUMP_HOLD = 12;       // ticks a scripted jump is held
constexpr int COMMAND_PERIOD = 30;  // ticks between the developer commands of --dev-commands
constexpr uint8_t RUN_RIGHT = 135;  // direction code of (1, 0)
constexpr const char* FORMAT = "lattice-match-recording";
// FromRecording demands this exact number, so raising it makes it refuse recordings written with
// the earlier one.
constexpr int FORMAT_VERSION = 1;

// Writes two lowercase digits per byte, high half first, so the bytes 0 and 171 become "00ab".
// FromHex reads this form back.
std::string Hex(std::span<const uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// Takes digits of either case. An odd length fails before out is touched, but a bad digit fails
// after out was cleared and partly filled, so callers must not use out on false. Text of no length
// gives no bytes and succeeds.
bool FromHex(const std::string& text, std::vector<uint8_t>& out) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return true;
}

// Pads to 16 digits, so 255 becomes "00000000000000ff". The fixed width matters: FromRecording
// accepts a checksum only when it decodes to exactly 8 bytes.
std::string ChecksumText(uint64_t checksum) {
  // 16 digits and the terminating zero.
  char text[17];
  std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(checksum));
  return text;
}

}  // namespace

struct MatchRunner::Recording {
  std::ofstream Out;
};

// Defined here, after Recording is complete, because destroying a unique_ptr needs the full type
// and the header only declares it.
MatchRunner::~MatchRunner() = default;

// Adds one digit per round in order, so flags of true, false, true print as "101", followed by "
// tutorial" for a tutorial map.
std::string ListMapLine(const content::MapSummary& map) {
  std::string line = map.SceneName + " " + (map.Type == game::MapType::Race ? "Race" : "Elimination") + " ";
  for (bool eligible : map.RoundEligible)
    line += eligible ? '1' : '0';
  if (map.IsTutorial) line += " tutorial";
  return line;
}

// Checks the options and the content first and opens the recording late, so a refusal by those
// checks does not truncate an existing file. A failure at any step drops the half-built runner and
// returns null.
std::unique_ptr<MatchRunner> MatchRunner::Create(const content::LoadedContent& content,
                                                 game::RuntimeConfig matchTemplate,
                                                 const MatchOptions& options, std::string* error) {
  auto fail = [&](std::string message) -> std::unique_ptr<MatchRunner> {
    if (error != nullptr) *error = std::move(message);
    return nullptr;
  };
  std::string problem;
  const std::vector<const content::MapSummary*> maps = content.MatchMaps(options.Maps, &problem);
  if (maps.empty()) return fail(problem);
  // The first map alone decides whether the match is set up as a tutorial; the list is known to be
  // non-empty here.
  const bool tutorial = maps.front()->IsTutorial;

  std::unique_ptr<MatchRunner> runner(new MatchRunner());
  runner->content = &content;
  runner->options = options;
  runner->players = tutorial ? 1 : lattice::MAX_PLAYER_SLOTS;
  if (options.Humans < 0 || options.Humans > runner->players) {
    return fail("--humans must be 0 to " + std::to_string(runner->players) +
                (tutorial ? " in the tutorial" : ""));
  }
  // The commands are placed in slot 0, which ScriptedInput fills as a human only when there is at
  // least one.
  if (options.DevCommands && options.Humans < 1) return fail("--dev-commands needs a human in slot 0");

  game::RuntimeConfig& config = runner->config;
  config = std::move(matchTemplate);
  config.Seed = options.Seed;
  // Places past the chosen maps get a default reference, which overwrites whatever the template
  // held there. With two maps, Map3 and Map4 are reset this way.
  const lattice::AssetRef refs[4] = {
      lattice::AssetRef::FromPath(maps[0]->Path),
      maps.size() > 1 ? lattice::AssetRef::FromPath(maps[1]->Path) : lattice::AssetRef{},
      maps.size() > 2 ? lattice::AssetRef::FromPath(maps[2]->Path) : lattice::AssetRef{},
      maps.size() > 3 ? lattice::AssetRef::FromPath(maps[3]->Path) : lattice::AssetRef{}};
  config.Map = refs[0];
  config.Map2 = refs[1];
  config.Map3 = refs[2];
  config.Map4 = refs[3];
  config.MapsToPlay = static_cast<uint8_t>(maps.size());
  config.RealPlayers = static_cast<uint8_t>(options.Humans);
  if (tutorial) {
    // As the client starts the tutorial: one slot, a short start, the tutorial flag.
    config.PlayerJoinTimeout = lattice::Fixed::FromInt(1);
    config.QualifiedShowingTime = lattice::Fixed{};
    config.MapShowingTime = lattice::Fixed{};
    config.CountDownTime = lattice::Fixed::FromInt(3);
    config.IsTutorial = true;
  }

  const lattice::AssetDatabase& assets = *content.Assets;
  // The bot prototype matters only when some slot is not human. A tutorial with one human has its
  // single slot filled and skips this check; the human prototype is likewise checked only when
  // there are humans.
  if (options.Humans < runner->players) {
    const auto* bot = assets.Find<lattice::EntityPrototype>(config.BotPrototype);
    if (bot == nullptr)
      return fail("the game settings' BotPrototype is not an entity prototype of the content");
    if (const std::string missing = content::MissingCharacterComponents(*bot); !missing.empty()) {
      return fail("the bot prototype '" + bot->Path + "' lacks " + missing);
    }
  }
  if (options.Humans > 0) {
    const auto* human = assets.FindByPath<lattice::EntityPrototype>(PLAYER_PROTOTYPE);
    if (human == nullptr)
      return fail(std::string("the content has no player prototype '") + PLAYER_PROTOTYPE + "'");
    if (const std::string missing = content::MissingCharacterComponents(*human); !missing.empty()) {
      return fail(std::string("the player prototype '") + PLAYER_PROTOTYPE + "' lacks " + missing);
    }
  }
  if (assets.Find<lattice::SimulationConfigAsset>(config.SimulationConfig) == nullptr) {
    // The session would run on the platform's defaults; take the content's settings instead.
    const auto* settings = assets.FindByPath<lattice::SimulationConfigAsset>("configs/Simulation");
    config.SimulationConfig =
        settings != nullptr ? lattice::AssetRef::FromPath("configs/Simulation") : lattice::AssetRef{};
    runner->warnings.push_back(
        std::string("the game settings' SimulationConfig is not in the content; using ") +
        (settings != nullptr ? "configs/Simulation" : "the platform's defaults"));
  }
  // Must come after the last change to config: the session and the recording's header both take
  // these bytes, so a later edit would show in Config() but not in the match.
  runner->configBytes = game::RuntimeConfig::ToByteArray(config);

  if (!options.Record.empty()) {
    runner->recording = std::make_unique<Recording>();
    runner->recording->Out.open(options.Record, std::ios::binary | std::ios::trunc);
    if (!runner->recording->Out) return fail("cannot write the recording '" + options.Record + "'");
  }
  if (!runner->StartSession(content, options.SyncTest, &problem)) return fail(problem);
  return runner;
}

// Reads line by line; empty lines are skipped but still counted, so messages give the real line
// number. The first object must be the header, and reading ends at the end line. Without an end
// line the ticks still replay, but Run has no checksum to compare.
std::unique_ptr<MatchRunner> MatchRunner::FromRecording(const content::LoadedContent& content,
                                                        const std::string& file, int syncTest,
                                                        std::string* error) {
  auto fail = [&](std::string message) -> std::unique_ptr<MatchRunner> {
    if (error != nullptr) *error = file + ": " + std::move(message);
    return nullptr;
  };
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("cannot be read");
  std::unique_ptr<MatchRunner> runner(new MatchRunner());
  runner->content = &content;
  runner->replaying = true;
  // Recorded commands are decoded while reading, before any simulation exists, so the game fills a
  // registry of its own for this.
  lattice::CommandRegistry commands;
  runner->game.CreateCommands(commands);
  std::string line;
  int number = 0;
  bool header = false;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    // Nesting is checked on the raw text, before the parser gets the line.
    if (auto tooDeep = lattice::CheckJsonDepth(line)) return fail(where + *tooDeep);
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
    // tests.
    nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_discarded() || !record.is_object()) return fail(where + "not a JSON object");
    // Missing keys and values of the wrong type throw from at, get and value; the catch below
    // turns them into a message with the line number.
    try {
      if (!header) {
        if (record.value("format", "") != FORMAT || record.value("version", 0) != FORMAT_VERSION) {
          return fail(where + "not a lattice-match recording of version " + std::to_string(FORMAT_VERSION));
        }
        // Read from the header first because the slot range check on the tick lines depends on it.
        runner->players = record.at("players").get<int>();
        if (runner->players < 1 || runner->players > lattice::MAX_PLAYER_SLOTS)
          return fail(where + "bad player count");
        if (!FromHex(record.at("config").get<std::string>(), runner->configBytes))
          return fail(where + "bad config bytes");
        auto decoded = game::RuntimeConfig::FromByteArray(runner->configBytes);
        if (decoded == nullptr) return fail(where + "the match configuration does not decode");
        // Kept for Config(); the session itself starts from configBytes.
        runner->config = *decoded;
        header = true;
        continue;
      }
      if (record.contains("end")) {
        std::vector<uint8_t> checksum;
        if (!FromHex(record.at("checksum").get<std::string>(), checksum) || checksum.size() != 8) {
          return fail(where + "bad checksum");
        }
        // The first byte is the most significant: bytes ending in 1, 2 after zeros give 1 * 256 +
        // 2 = 258, matching the digit order of ChecksumText.
        uint64_t value = 0;
        for (uint8_t b : checksum)
          value = (value << 8) | b;
        runner->replayChecksum = value;
        break;
      }
      lattice::TickInputRecord tick;
      tick.Tick = record.at("tick").get<int32_t>();
      // The first tick must be 0 and each next one higher by one, so a tick's number equals its
      // index in replay. Run relies on this when it looks up the input.
      if (tick.Tick != static_cast<int32_t>(runner->replay.size()))
        return fail(where + "ticks must follow each other");
      for (const auto& slotRecord : record.value("slots", nlohmann::json::array())) {
        const int slot = slotRecord.at("slot").get<int>();
        if (slot < 0 || slot >= runner->players)
          return fail(where + "slot " + std::to_string(slot) + " is out of range");
        lattice::SlotInputRecord& target = tick.Slots[static_cast<size_t>(slot)];
        if (!FromHex(slotRecord.value("input", ""), target.Input) ||
            !FromHex(slotRecord.value("player", ""), target.PlayerData)) {
          return fail(where + "bad input bytes");
        }
        // An absent field means connected, because the recorder writes the field only for a
        // disconnected slot.
        target.Connected = slotRecord.value("connected", true);
        if (slotRecord.contains("command")) {
          std::vector<uint8_t> bytes;
          if (!FromHex(slotRecord.at("command").get<std::string>(), bytes))
            return fail(where + "bad command bytes");
          lattice::CommandRegistry::Decoded command = commands.Decode(bytes);
          if (command.Command == nullptr)
            return fail(where + "the command does not decode: " + command.Error);
          target.Command = std::move(command.Command);
        }
      }
      runner->replay.push_back(std::move(tick));
    } catch (const nlohmann::json::exception& e) {
      return fail(where + e.what());
    }
  }
  if (!header) return fail("empty recording");
  // Caps Run at the number of recorded ticks, which keeps its index into replay in range.
  runner->options.MaxTicks = static_cast<int64_t>(runner->replay.size());
  std::string problem;
  if (!runner->StartSession(content, syncTest, &problem)) return fail(problem);
  return runner;
}

// Everything is subscribed before Start, so nothing raised from there on is missed. The handlers
// capture this, so the runner object must stay at one address while the session lives. error must
// not be null here, unlike in Create and FromRecording.
bool MatchRunner::StartSession(const content::LoadedContent& loaded, int syncTest, std::string* error) {
  std::string problem;
  auto sim = lattice::Simulation::Create(game, loaded.Assets, configBytes,
                                         lattice::SimulationSettings{players}, &problem);
  if (sim == nullptr) {
    *error = "the session does not start: " + problem;
    return false;
  }
  lattice::SessionSettings settings;
  settings.SyncTestDepth = syncTest;
  // Raises the history to at least the sync-test depth plus two, so a depth of 10 needs 12 frames
  // or more; a larger default stays.
  settings.HistoryFrames = std::max(settings.HistoryFrames, syncTest + 2);
  runner = std::make_unique<lattice::SessionRunner>(std::move(sim), settings);

  // The number of finished maps doubles as the index of the current one: 0 while the first map is
  // played. It is read when the event is handled, not when the handler is set up.
  auto mapIndex = [this] {
    lattice::SimFrame frame = runner->View(false);
    return int32_t{game::GlobalsOf(frame).MapsFinished};
  };
  auto result = [this, mapIndex](const char* kind, lattice::EntityHandle entity, lattice::PlayerSlot slot,
                                 uint8_t position, const lattice::EventInfo& info) {
    // Filled by position, as are the other events built in this code, so reordering the fields of
    // MatchEvent would misplace values. X, Y and Winner keep their defaults.
    MatchEvent event{kind, info.Tick, mapIndex(), slot.Index, NameOf(entity, slot), position, {}};
    lattice::SimFrame frame = runner->View(false);
    MarkWinner(event, frame);
    pending.push_back(std::move(event));
  };
  lattice::EventDispatcher& events = runner->Events();
  events.Subscribe<game::EventPlayerQualified>(
      [result](const game::EventPlayerQualified& e, const lattice::EventInfo& info) {
        result("qualified", e.PlayerEntity, e.PlayerRef, e.Position, info);
      });
  events.Subscribe<game::EventPlayerEliminated>(
      [result](const game::EventPlayerEliminated& e, const lattice::EventInfo& info) {
        result("eliminated", e.PlayerEntity, e.PlayerRef, e.Position, info);
      });
  events.Subscribe<game::EventRoundFinished>(
      [this, mapIndex](const game::EventRoundFinished&, const lattice::EventInfo& info) {
        pending.push_back({"round_finished", info.Tick, mapIndex(), -1, {}, 0, {}});
      });
  events.Subscribe<game::EventMapChanged>([this, mapIndex](const game::EventMapChanged&,
                                                           const lattice::EventInfo& info) {
    lattice::SimFrame frame = runner->View(false);
    // If the new map's asset is not found, the event is still reported, with an empty scene name.
    const auto* map = frame.FindAsset<lattice::MapAsset>(frame.Map());
    pending.push_back(
        {"map_changed", info.Tick, mapIndex(), -1, {}, 0, map != nullptr ? map->SceneName : std::string()});
  });
  events.Subscribe<game::EventMatchFinished>(
      [this, mapIndex](const game::EventMatchFinished&, const lattice::EventInfo& info) {
        pending.push_back({"match_finished", info.Tick, mapIndex(), -1, {}, 0, {}});
      });

  if (recording != nullptr) {
    nlohmann::json header = {
        {"format", FORMAT}, {"version", FORMAT_VERSION}, {"players", players}, {"config", Hex(configBytes)}};
    // The replace handler puts a substitute for invalid UTF-8 instead of throwing.
    recording->Out << header.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    const lattice::CommandRegistry* commands = &runner->Sim().Commands();
    runner->OnConfirmedTick([this, commands](const lattice::TickInputRecord& tick) {
      nlohmann::json slots = nlohmann::json::array();
      // Only slots that carry something are listed, but the tick line is written even with an
      // empty list, because FromRecording requires consecutive ticks.
      for (int slot = 0; slot < players; ++slot) {
        const lattice::SlotInputRecord& input = tick.Slots[static_cast<size_t>(slot)];
        // A disconnected slot is kept even without input, since leaving it out would read back as
        // connected.
        if (input.Input.empty() && input.PlayerData.empty() && input.Command == nullptr && input.Connected)
          continue;
        nlohmann::json entry = {{"slot", slot}};
        if (!input.Input.empty()) entry["input"] = Hex(input.Input);
        if (!input.PlayerData.empty()) entry["player"] = Hex(input.PlayerData);
        if (input.Command != nullptr) entry["command"] = Hex(commands->Encode(*input.Command));
        if (!input.Connected) entry["connected"] = false;
        slots.push_back(std::move(entry));
      }
      recording->Out << nlohmann::json{{"tick", tick.Tick}, {"slots", std::move(slots)}}.dump(
                            -1, ' ', false, nlohmann::json::error_handler_t::replace)
                     << "\n";
    });
  }
  const lattice::TickResult started = runner->Start();
  if (!started.Ok) {
    *error = "the session does not start: " + started.Error;
    return false;
  }
  return true;
}

// An active bot's name wins; otherwise the name comes from the slot's player data. An entity with
// an inactive Bot falls through to the slot, and with no valid slot or nickname the result is
// empty.
std::string MatchRunner::NameOf(lattice::EntityHandle entity, lattice::PlayerSlot slot) {
  lattice::SimFrame frame = runner->View(false);
  if (const auto* bot = frame.TryGet<game::Bot>(entity); bot != nullptr && bot->IsActive) {
    return std::string(bot->NickName.View());
  }
  if (slot.Index >= 0 && slot.Index < players) {
    if (const auto* player = frame.GetPlayerData<game::RuntimePlayer>(slot);
        player != nullptr && player->NickName) {
      return *player->NickName;
    }
  }
  return {};
}

// Builds the input from the frame left by the previous tick. Slots from options.Humans upward keep
// the default record, and idle humans get player data but no input bytes.
lattice::TickInputRecord MatchRunner::ScriptedInput(int32_t tick) {
  lattice::TickInputRecord record;
  record.Tick = tick;
  lattice::SimFrame frame = runner->View(false);
  const game::Globals& globals = game::GlobalsOf(frame);
  for (int slot = 0; slot < options.Humans; ++slot) {
    lattice::SlotInputRecord& input = record.Slots[static_cast<size_t>(slot)];
    // Player data goes in once, with the very first tick.
    if (tick == 0) {
      game::RuntimePlayer player;
      player.EntityPrototype = lattice::AssetRef::FromPath(PLAYER_PROTOTYPE);
      player.NickName = "Human " + std::to_string(slot + 1);
      input.PlayerData = game::RuntimePlayer::ToByteArray(player);
    }
    if (options.Input == HumanInput::Run) {
      // Each slot is shifted by 7 ticks so the humans do not jump in unison. Slot 0 holds jump on
      // ticks 0 to 11 and 48 to 59; slot 1 on ticks 0 to 4 and 41 to 52.
      const bool jump = (tick + slot * 7) % JUMP_PERIOD < JUMP_HOLD;
      const auto bytes = game::EncodeWireInput(game::WireInput{RUN_RIGHT, false, jump, false});
      input.Input.assign(bytes.begin(), bytes.end());
    }
  }
  // Looks only at multiples of 30, so a command skipped because input is off or the map is
  // finished waits for the next multiple.
  if (options.DevCommands && tick % COMMAND_PERIOD == 0 && globals.InputEnabled && !globals.IsMapFinished) {
    record.Slots[0].Command = std::make_shared<game::KillBotsAndMoveSpawnForwardDebugCommand>();
  }
  return record;
}

// Compares the characters alive now with the sorted list from the previous call, so it must run
// after each successful tick. The first call reports nothing, as the list is still empty. A
// character that comes back to life joins the list again and can be reported again.
void MatchRunner::ReportDeaths() {
  lattice::SimFrame frame = runner->View(false);
  const int32_t map = game::GlobalsOf(frame).MapsFinished;
  std::vector<lattice::EntityHandle> alive;
  auto filter = frame.MakeFilter<game::Agent>(false);
  lattice::EntityHandle entity;
  game::Agent* agent;
  while (filter.Next(entity, agent)) {
    if (agent->IsAlive()) {
      alive.push_back(entity);
      continue;
    }
    // Skips characters that were already dead, or were not seen alive, after the previous tick.
    // The binary search relies on the sort at the end of this method.
    if (!std::binary_search(aliveBefore.begin(), aliveBefore.end(), entity)) continue;
    const auto* link = frame.TryGet<game::PlayerLink>(entity);
    const lattice::PlayerSlot slot = link != nullptr ? link->Id : lattice::PlayerSlot{};
    // The frame's number is one ahead of the tick that computed it: frame 101 gives tick 100.
    MatchEvent died{"died", frame.Number() - 1, map, slot.Index, NameOf(entity, slot), 0, {}};
    if (const auto* transform = frame.TryGet<lattice::Transform2D>(entity); transform != nullptr) {
      // Raw holds 65536 units per whole, so 98304 becomes 1.5.
      died.X = static_cast<double>(transform->Position.X.Raw) / 65536.0;
      died.Y = static_cast<double>(transform->Position.Y.Raw) / 65536.0;
    }
    pending.push_back(std::move(died));
  }
  std::sort(alive.begin(), alive.end());
  aliveBefore = std::move(alive);
}

// Keeps the counter's last state between calls and reports only the change from armed to disarmed.
// Run calls it after each successful step; a skipped tick would make the comparison use an old
// counter.
void MatchRunner::ReportTimeout() {
  lattice::SimFrame frame = runner->View(false);
  const game::Globals& globals = game::GlobalsOf(frame);
  const bool armed = globals.MatchTimeoutCounter.Raw > 0;
  // Deciding a map disarms its time-out too, from any value; running out takes it from one tick or
  // less. (A map decided on the very tick its time ran out reads as timed out: it ended then anyway.)
  if (timeoutArmed && !armed && lastTimeoutCounter.Raw <= frame.DeltaTime().Raw) {
    // Put at the front because the step's own events, and any deaths, are already in the list.
    pending.insert(pending.begin(),
                   MatchEvent{"timed_out", frame.Number() - 1, globals.MapsFinished, -1, {}, 0, {}});
  }
  timeoutArmed = armed;
  lastTimeoutCounter = globals.MatchTimeoutCounter;
}

bool MatchRunner::IsDecided() {
  lattice::SimFrame frame = runner->View(false);
  return game::FinishSystem::IsMatchDecided(frame);
}

void MatchRunner::MarkWinner(MatchEvent& event, lattice::SimFrame& frame) {
  // On the last map position 1 is handed out once, and only to the best: the first across the line of
  // a race, the last left on an elimination map. A match of four maps reports it eliminated (Q = 1),
  // a shorter one qualified.
  event.Winner = (event.Kind == "qualified" || event.Kind == "eliminated") && event.Position == 1 &&
                 game::FinishSystem::IsLastMap(frame);
}

// Call before Run, which writes a line per tick only when this stream exists. Existing content of
// the file is replaced.
bool MatchRunner::WriteChecksumsTo(const std::string& file, std::string* error) {
  checksums = std::make_unique<std::ofstream>(file, std::ios::trunc);
  checksumsFile = file;
  if (!*checksums) {
    *error = "cannot write the checksums file '" + file + "'";
    // Drops the failed stream so that a later Run does not treat it as active.
    checksums.reset();
    return false;
  }
  return true;
}

// Each tick goes through the same order: input, BeforeTick, step, reports, events out, checksum
// line, AfterTick, and last the test for a decided match. The closing lines and the replay
// comparison follow once the loop ends, whatever ended it.
Outcome MatchRunner::Run(const std::function<void(const MatchEvent&)>& onEvent) {
  Outcome outcome;
  const auto begin = std::chrono::steady_clock::now();
  int32_t winnerSlot = -1;
  std::string winnerName;
  // MaxTicks is compared with the session's tick number, so it is an absolute limit rather than a
  // count of steps from here.
  for (int64_t tick = runner->VerifiedTick(); tick < options.MaxTicks; ++tick) {
    // The recorded input is copied, so changes made by BeforeTick reach the step but leave replay
    // as it was read.
    lattice::TickInputRecord input =
        replaying ? replay[static_cast<size_t>(tick)] : ScriptedInput(static_cast<int32_t>(tick));
    if (BeforeTick) BeforeTick(input);
    const lattice::TickResult result = runner->Step(std::move(input));
    if (options.Deaths && result.Ok) ReportDeaths();
    if (result.Ok) ReportTimeout();
    // Delivered before the step's result is examined, so events raised during a failing tick still
    // reach the caller.
    for (const MatchEvent& event : pending) {
      if (event.Winner) {
        // Remembered here because the match may be found decided only later; the outcome takes it
        // over below.
        winnerSlot = event.Slot;
        winnerName = event.Name;
      }
      if (onEvent) onEvent(event);
    }
    pending.clear();
    if (!result.Ok) {
      outcome.Ended = runner->SyncFailure().has_value() ? Result::SyncMismatch : Result::Stopped;
      outcome.Error = result.Error;
      break;
    }
    // Written before AfterTick, so the tick on which the viewer stops the match still has its
    // line.
    if (checksums != nullptr)
      *checksums << runner->VerifiedTick() << " " << ChecksumText(runner->VerifiedFrame().Checksum()) << "\n";
    if (AfterTick) {
      lattice::SimFrame frame = runner->View(false);
      // Tested before IsDecided, so a viewer that stops on the deciding tick yields Stopped and no
      // winner in the outcome.
      if (!AfterTick(frame)) {
        outcome.Ended = Result::Stopped;
        outcome.Error = "stopped by the viewer";
        break;
      }
    }
    if (IsDecided()) {
      outcome.Ended = Result::Decided;
      break;
    }
    // Provisional: it stands only if the loop runs out of ticks, since the other endings set their
    // own result and break.
    outcome.Ended = Result::MaxTicks;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  outcome.Ticks = runner->VerifiedTick();
  outcome.TicksPerSecond = seconds > 0 ? outcome.Ticks / seconds : 0;
  outcome.Checksum = runner->VerifiedFrame().Checksum();
  // A match that ended any other way reports no winner, even if a winning event was already
  // delivered.
  if (outcome.Ended == Result::Decided) {
    outcome.WinnerSlot = winnerSlot;
    outcome.WinnerName = winnerName;
  }
  if (recording != nullptr) {
    recording->Out << nlohmann::json{{"end", outcome.Ticks}, {"checksum", ChecksumText(outcome.Checksum)}}
                          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                   << "\n";
    recording->Out.flush();
    // A stream stays failed after an error, so this one test after the flush also covers the
    // earlier tick lines. Only the message is set; Ended keeps its value.
    if (!recording->Out) outcome.Error = "the recording '" + options.Record + "' could not be written";
  }
  if (checksums != nullptr) {
    checksums->flush();
    if (!*checksums) outcome.Error = "the checksums file '" + checksumsFile + "' could not be written";
  }
  // Compared only when the replay ended as decided or at its last tick; after a failed or stopped
  // run the final frame is not the one the recorded checksum belongs to.
  if (replaying && replayChecksum.has_value() && outcome.Ended != Result::SyncMismatch &&
      outcome.Ended != Result::Stopped && *replayChecksum != outcome.Checksum) {
    outcome.Ended = Result::SyncMismatch;
    outcome.Error = "the replay ends on checksum " + ChecksumText(outcome.Checksum) + ", the recording on " +
                    ChecksumText(*replayChecksum);
  }
  return outcome;
}

}  // namespace match
