/*
 * Connects a SessionRunner to a room's relay, driven by relay callbacks and one Update per frame.
 * A request leads to OnSessionStarted, which builds the runner; late joiners then wait for
 * OnSnapshot to give them a frame. Confirmed ticks are copied into a reused record and handed to
 * the runner, while Update advances the clock, polls and sends local input, and reports checksums.
 * Frame number n is the state after tick n - 1, and conversions between the two recur throughout.
 * A failure sets the Failed state, which stops Update.
 */
#include "engine/session/net/networked_session.h"

#include <algorithm>

namespace lattice {

// Adapts the returning form of the poll to the buffer form, so the rest of the class knows just
// one. The returned vector replaces the buffer, so this form doesn't reuse its room.
NetworkedSession::NetworkedSession(relay::Client& relayClient, SimulationFactory makeSimulation,
                                   InputPoll pollInput, NetworkedSessionSettings sessionSettings)
    : NetworkedSession(
          relayClient, std::move(makeSimulation),
          InputPollInto([pollOne = std::move(pollInput)](int32_t tick, std::vector<uint8_t>& input) {
            input = pollOne(tick);
          }),
          sessionSettings) {}

NetworkedSession::NetworkedSession(relay::Client& relayClient, SimulationFactory makeSimulation,
                                   InputPollInto pollInput, NetworkedSessionSettings sessionSettings)
    : client(relayClient),
      factory(std::move(makeSimulation)),
      poll(std::move(pollInput)),
      settings(sessionSettings) {
  sentChecksums.reserve(SENT_CHECKSUMS_KEPT);
  // The client is given this object's address and is used again in the destructor, so it must
  // outlive the session.
  client.Relay().SetListener(this);
  client.AddListener(this);
}

NetworkedSession::~NetworkedSession() {
  // A newer session on the same client may have taken the relay over already.
  if (client.Relay().Listener() == this) client.Relay().SetListener(nullptr);
  client.RemoveListener(this);
}

// The first failure wins; later ones don't overwrite its message.
void NetworkedSession::Fail(std::string message) {
  if (state == NetworkedSessionState::Failed) return;
  state = NetworkedSessionState::Failed;
  error = std::move(message);
}

bool NetworkedSession::Start(std::span<const uint8_t> config, int players) {
  return RequestSession(config, players, {}, false);
}

bool NetworkedSession::Spectate(std::span<const uint8_t> config, int players) {
  return RequestSession(config, players, {}, true);
}

bool NetworkedSession::Resume(std::span<const uint8_t> config, int players, KeptFrame kept) {
  return RequestSession(config, players, std::move(kept), false);
}

bool NetworkedSession::RequestSession(std::span<const uint8_t> config, int players, KeptFrame kept,
                                      bool spectate) {
  relay::SessionParams params;
  params.Config.assign(config.begin(), config.end());
  params.PlayerCount = static_cast<uint8_t>(players);
  params.ChecksumInterval = settings.ChecksumInterval;
  params.TickRate = settings.TickRate;
  params.StartTimeoutMs = settings.StartTimeoutMs;
  // A kept frame numbered 120 already contains tick 119, so 119 is the tick to resume after. Frame
  // 0 follows no tick and leaves ResumeTick at its default.
  if (!kept.Empty() && kept.Number > 0) params.ResumeTick = static_cast<uint32_t>(kept.Number - 1);
  params.Spectate = spectate;
  // A refused request leaves the state and any earlier kept frame as they were.
  if (!client.Relay().StartSession(params)) return false;
  resumeFrame = std::move(kept);
  state = NetworkedSessionState::Starting;
  return true;
}

// The bytes and the number must describe the same verified frame, because OnSnapshot compares the
// number with the server's reply before restoring.
KeptFrame NetworkedSession::KeepFrame() const {
  if (!runner || !runner->IsRunning()) return {};
  return KeptFrame{runner->SaveSnapshot(), runner->VerifiedTick()};
}

void NetworkedSession::OnSessionStarted(const relay::SessionInfo& info) {
  std::string problem;
  // The simulation is built from the configuration and player count the room announces, not from
  // those this member passed in its request.
  auto simulation = factory(info.Config, info.PlayerCount, &problem);
  if (!simulation) return Fail("the session's configuration does not start a simulation: " + problem);
  SessionSettings runnerSettings;
  runnerSettings.MaxPrediction = settings.MaxPrediction;
  runnerSettings.ChecksumInterval = info.ChecksumInterval;
  runner = std::make_unique<SessionRunner>(std::move(simulation), runnerSettings);
  spectator = info.Spectator;
  localSlot = spectator ? -1 : info.LocalSlot;
  if (info.LateJoin) {
    state = NetworkedSessionState::Running;  // the snapshot arrives next
    return;
  }
  const TickResult started = runner->Start();
  if (!started.Ok) return Fail(started.Error);
  state = NetworkedSessionState::Running;
}

void NetworkedSession::OnSessionStartTimedOut() {
  state = NetworkedSessionState::StartTimedOut;
}

void NetworkedSession::OnSnapshot(uint32_t tick, const relay::Bytes& frame) {
  if (!runner) return;
  // NO_TICK means that no tick has been applied, hence the initial frame 0; tick 119 means frame
  // 120.
  const int32_t number = tick == relay::NO_TICK ? 0 : static_cast<int32_t>(tick) + 1;
  std::string problem;
  // Bytes from the server take precedence over a kept frame. An empty snapshot means starting from
  // frame 0 or from the kept frame, and the latter is used only if its number matches exactly,
  // since confirmed ticks continue from there.
  if (!frame.empty()) {
    const auto* bytes = reinterpret_cast<const std::byte*>(frame.data());
    if (!runner->RestoreSnapshot(std::span<const std::byte>(bytes, frame.size()), &problem))
      return Fail("snapshot: " + problem);
  } else if (number == 0) {
    // The room still holds every tick: start from the initial frame like everybody did.
    const TickResult started = runner->Start();
    if (!started.Ok) return Fail(started.Error);
  } else if (!resumeFrame.Empty() && resumeFrame.Number == number) {
    if (!runner->RestoreSnapshot(resumeFrame.Bytes, &problem)) return Fail("kept frame: " + problem);
    resumedFromKeptFrame = true;
  } else {
    return Fail("the server continues from tick " + std::to_string(tick) +
                ", which this client has no frame of");
  }
  resumeFrame = {};
  if (runner->VerifiedTick() != number)
    Fail("the snapshot's frame is not the one after tick " + std::to_string(tick));
  // Ticks before the restored frame need no local input, and any tick already sent stays sent. The
  // clock restarts at this frame and catches up through Update.
  lastSentTick = std::max(lastSentTick, number - 1);
  shownTick = number;
}

// Checks the session state and not whether the runner is running, so ticks confirmed while a late
// joiner awaits its snapshot still reach the runner. The record is reused, so every slot is
// rewritten in full; otherwise a command or player data from the previous tick would be applied
// again.
void NetworkedSession::OnTickConfirmed(const relay::ConfirmedTick& confirmed) {
  if (!runner || state != NetworkedSessionState::Running) return;
  TickInputRecord& record = confirmedRecord;
  record.Tick = static_cast<int32_t>(confirmed.Tick);
  const Simulation& sim = runner->Sim();
  for (size_t slot = 0; slot < record.Slots.size(); ++slot) {
    SlotInputRecord& target = record.Slots[slot];
    if (slot < confirmed.Inputs.size()) {
      target.Input.assign(confirmed.Inputs[slot].begin(), confirmed.Inputs[slot].end());
    } else {
      target.Input.clear();
    }
    // A slot counts as connected only if it has an input entry and its mask bit is set: mask 5
    // with three entries connects slots 0 and 2. The size test comes first, which also limits the
    // shift.
    target.Connected = slot < confirmed.Inputs.size() && ((confirmed.ActiveMask >> slot) & 1u) != 0;
    target.Command = nullptr;
    target.PlayerData.clear();
  }
  for (const relay::SlotBlob& blob : confirmed.Commands) {
    if (blob.Slot >= record.Slots.size() || record.Slots[blob.Slot].Command)
      continue;  // one per slot and tick
    auto decoded = sim.Commands().Decode(blob.Data);
    // A command that fails to decode leaves the slot empty, so a later one for the same slot can
    // still fill it.
    if (decoded.Command) record.Slots[blob.Slot].Command = std::move(decoded.Command);
  }
  for (const relay::SlotBlob& blob : confirmed.PlayerData) {
    if (blob.Slot < record.Slots.size())
      record.Slots[blob.Slot].PlayerData.assign(blob.Data.begin(), blob.Data.end());
  }
  runner->Confirm(record);
}

void NetworkedSession::OnSnapshotRequested(uint32_t requestId) {
  if (!runner || !runner->IsRunning()) return;
  const std::vector<std::byte> frame = runner->SaveSnapshot();
  const int32_t number = runner->VerifiedTick();
  // The reverse of the mapping in OnSnapshot: frame 0 is sent as NO_TICK, frame 120 as tick 119.
  const uint32_t applied = number == 0 ? relay::NO_TICK : static_cast<uint32_t>(number - 1);
  client.Relay().ServeSnapshot(
      requestId, applied,
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()));
}

// A desync is only recorded; the session keeps running.
void NetworkedSession::OnDesync(uint32_t tick, uint32_t slotMask) {
  desyncs.emplace_back(tick, slotMask);
}

void NetworkedSession::OnSessionEnded(int32_t code, const std::string& message) {
  state = NetworkedSessionState::Ended;
  endMessage = message + " (" + std::to_string(code) + ")";
}

void NetworkedSession::OnDisconnected(relay::DisconnectCause cause) {
  // A disconnection after a failure keeps the Failed state, so the cause in error stays visible.
  if (state == NetworkedSessionState::Failed) return;
  state = NetworkedSessionState::Disconnected;
  endMessage = "disconnected (" + std::to_string(static_cast<int>(cause)) + ")";
}

int32_t NetworkedSession::TargetTick() const {
  const relay::InputRelay& relay = client.Relay();
  // Without a clock estimate the target equals the shown tick, which makes Update advance one tick
  // per call.
  if (!relay.HasClock()) return shownTick;
  // Ahead of the server by half the round trip (the input's trip) and a margin.
  const uint32_t rate = std::max<uint16_t>(relay.Info().TickRate, 1);
  // Half the round trip in ticks, rounded up. At 60 ticks per second, 100 ms gives 7999 / 2000 = 3
  // and 110 ms gives 8599 / 2000 = 4; the default margin adds 2.
  const int32_t lead =
      static_cast<int32_t>((client.RoundTripMs() * rate + 1999) / 2000) + settings.InputMarginTicks;
  return static_cast<int32_t>(relay.EstimatedServerTick()) + lead;
}

void NetworkedSession::Update() {
  if (state != NetworkedSessionState::Running || !runner) return;
  if (!runner->IsRunning()) return;  // a late joiner waits for its snapshot
  if (spectator) {
    // Nothing to predict without a slot of one's own: the verified frame is the one to show.
    const TickResult result = runner->Update(runner->VerifiedTick());
    if (!result.Ok) return Fail(result.Error);
    shownTick = runner->VerifiedTick();
    SendChecksums();
    return;
  }
  // Gentle clock: at most one tick more or less than a frame's worth of real time.
  const int32_t target = TargetTick();
  const int32_t limit = runner->VerifiedTick() + settings.MaxPrediction;
  // With tick 100 shown, a target of 105 gives 102, targets of 100 or 101 give 101, and 99 stays
  // at 100.
  int32_t next = shownTick + 1;
  if (target > shownTick + 1) next = shownTick + 2;
  if (target < shownTick) next = shownTick;  // ahead of the server: wait a frame
  next = std::min(next, limit);
  // Applied after the limit so that the verified frame is the floor: if ticks up to frame 110 are
  // verified while 100 is shown, the clock jumps to 110.
  next = std::max(next, runner->VerifiedTick());
  // Reaching frame n takes the inputs of ticks below n. Each tick is polled once, and the same
  // bytes go to the runner and the relay, so the local prediction uses what the others will
  // receive. This must precede the runner's update, which needs these inputs.
  for (int32_t tick = lastSentTick + 1; tick < next; ++tick) {
    polledInput.clear();
    poll(tick, polledInput);
    runner->SetLocalInput(localSlot, tick, polledInput);
    client.Relay().SendInput(static_cast<uint32_t>(tick), polledInput);
    lastSentTick = tick;
  }
  const TickResult result = runner->Update(next);
  if (!result.Ok) return Fail(result.Error);
  // The clock follows what the runner really predicted and never moves back.
  shownTick = std::max(shownTick, runner->PredictedTick());
  SendChecksums();
}

void NetworkedSession::SendChecksums() {
  const uint16_t interval = client.Relay().Info().ChecksumInterval;
  if (interval == 0) return;
  // The checksum of tick t is that of the verified frame after it (frame number t + 1).
  const uint32_t verifiedThrough = static_cast<uint32_t>(std::max(0, runner->VerifiedTick() - 1));
  // Starts one interval after the last reported tick, so reports stay on multiples of the
  // interval. With interval 60 and frame 181 verified, ticks 60, 120 and 180 are due. A tick
  // without a checksum is skipped and doesn't advance lastChecksumTick, so it is tried again until
  // a later tick succeeds.
  for (uint32_t tick = lastChecksumTick + interval; tick <= verifiedThrough; tick += interval) {
    const auto checksum = runner->VerifiedChecksum(static_cast<int32_t>(tick) + 1);
    if (!checksum) continue;
    if (!spectator) client.Relay().SendChecksum(tick, *checksum);  // a spectator's would not count
    // Dropping the oldest entry keeps the list within its reserved room and in ascending order,
    // which SentChecksum's binary search needs.
    if (sentChecksums.size() == SENT_CHECKSUMS_KEPT) sentChecksums.erase(sentChecksums.begin());
    sentChecksums.emplace_back(tick, *checksum);
    lastChecksumTick = tick;
  }
}

std::optional<uint64_t> NetworkedSession::SentChecksum(uint32_t tick) const {
  const auto found = std::lower_bound(sentChecksums.begin(), sentChecksums.end(), tick,
                                      [](const auto& entry, uint32_t t) { return entry.first < t; });
  // lower_bound gives the first entry at or after the tick: with 60, 120 and 180 stored, asking
  // for 100 finds 120, which is no match.
  if (found == sentChecksums.end() || found->first != tick) return std::nullopt;
  return found->second;
}

// The command isn't applied locally here; it reaches the runner through a confirmed tick. An empty
// encoding counts as failure, and nothing is sent.
bool NetworkedSession::SendCommand(const SimCommand& command) {
  if (!runner) return false;
  std::string problem;
  const std::vector<uint8_t> bytes = runner->Sim().Commands().Encode(command, &problem);
  return !bytes.empty() && client.Relay().SendCommand(bytes);
}

bool NetworkedSession::SendPlayerData(std::span<const uint8_t> runtimePlayer) {
  return client.Relay().SendPlayerData(runtimePlayer);
}

}  // namespace lattice
