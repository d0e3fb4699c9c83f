#include "engine/session/session_runner.h"

#include <algorithm>
#include <cstring>

namespace lattice {

SessionRunner::SessionRunner(std::unique_ptr<Simulation> sim, SessionSettings sessionSettings)
    : simulation(std::move(sim)), settings(sessionSettings) {
  settings.HistoryFrames =
      std::max({settings.HistoryFrames, settings.SyncTestDepth + 2, settings.MaxPrediction + 2});
  for (SlotInputRecord& slot : lastConfirmed)
    slot.Connected = false;
}

TickResult SessionRunner::Fail(std::string message) {
  if (failure.empty()) failure = std::move(message);
  return {false, failure};
}

TickResult SessionRunner::Start() {
  if (started) return Fail("the session has started already");
  verified = simulation->NewFrame();
  predicted = simulation->NewFrame();
  scratch = simulation->NewFrame();
  ring.clear();
  for (int i = 0; i < settings.HistoryFrames; ++i)
    ring.push_back(simulation->NewFrame());
  ringNumbers.assign(static_cast<size_t>(settings.HistoryFrames), -1);
  const TickResult result = simulation->CreateFirstFrame(verified, eventBuffer);
  if (!result.Ok) return Fail(result.Error);
  started = true;
  predicted.CopyFrom(verified);
  SaveVerified();
  // The initialisation steps' events belong to no tick.
  for (const RaisedEvent& event : eventBuffer.Events()) {
    events.Dispatch(event.Id, EventDelivery::Raised, eventBuffer.Data(event), EventInfo{-1, true});
  }
  return {};
}

TickResult SessionRunner::Step(TickInputRecord input) {
  input.Tick = VerifiedTick();
  Confirm(std::move(input));
  return Update(VerifiedTick() + 1);
}

void SessionRunner::Confirm(TickInputRecord input) {
  if (started && input.Tick < VerifiedTick()) return;  // already verified: a duplicate
  if (const auto known = confirmed.find(input.Tick); known != confirmed.end()) {
    known->second = std::move(input);
  } else if (!spareConfirmed.empty()) {
    spareConfirmed.key() = input.Tick;
    spareConfirmed.mapped() = std::move(input);
    confirmed.insert(std::move(spareConfirmed));
  } else {
    confirmed.emplace(input.Tick, std::move(input));
  }
}

void SessionRunner::SetLocalInput(int slot, int32_t tick, std::vector<uint8_t> input) {
  if (slot < 0 || slot >= MAX_PLAYER_SLOTS || (started && tick < VerifiedTick())) return;
  localInputs[{slot, tick}] = std::move(input);
}

TickResult SessionRunner::Update(int32_t targetTick) {
  if (!started) return Fail("the session has not started");
  if (!failure.empty()) return {false, failure};
  bool advanced = false;
  while (confirmed.count(VerifiedTick()) != 0) {
    const TickResult result = VerifyNext();
    if (!result.Ok) return result;
    advanced = true;
  }
  if (advanced || PredictedTick() < VerifiedTick()) predicted.CopyFrom(verified);
  const int32_t limit = std::min(targetTick, VerifiedTick() + settings.MaxPrediction);
  while (PredictedTick() < limit) {
    const TickResult result = PredictNext();
    if (!result.Ok) return result;
  }
  return {};
}

void SessionRunner::BuildTickInput(const TickInputRecord& record, TickInput& out) const {
  for (int slot = 0; slot < MAX_PLAYER_SLOTS; ++slot) {
    const SlotInputRecord& source = record.Slots[static_cast<size_t>(slot)];
    SlotTickInput& target = out.Slots[slot];
    target.Input = source.Input;
    target.Command = source.Command.get();
    target.PlayerData = source.PlayerData;
    target.Connected = source.Connected;
  }
}

TickResult SessionRunner::VerifyNext() {
  spareConfirmed = confirmed.extract(VerifiedTick());
  TickInputRecord record = std::move(spareConfirmed.mapped());
  const int32_t tick = record.Tick;
  BuildTickInput(record, tickInput);
  TickScope scope;
  scope.Input = &tickInput;
  scope.Events = &eventBuffer;
  scope.Verified = true;
  const TickResult result = simulation->Tick(verified, scope);
  if (!result.Ok) return Fail(result.Error);
  for (size_t slot = 0; slot < lastConfirmed.size(); ++slot) {
    lastConfirmed[slot].Input = record.Slots[slot].Input;
    lastConfirmed[slot].Connected = record.Slots[slot].Connected;
  }
  SaveVerified();
  if (confirmedObserver) confirmedObserver(record);
  if (settings.SyncTestDepth > 0) {
    const size_t capacity = static_cast<size_t>(std::max(settings.HistoryFrames, 1));
    if (history.size() < capacity) {
      history.push_back(std::move(record));
    } else {
      history[historyNext] = std::move(record);
    }
    historyNext = (historyNext + 1) % capacity;
  }
  std::erase_if(localInputs, [tick](const auto& entry) { return entry.first.second <= tick; });
  DeliverVerified(tick, eventBuffer);
  if (settings.SyncTestDepth > 0) return RunSyncTest();
  return {};
}

TickResult SessionRunner::PredictNext() {
  const int32_t tick = PredictedTick();
  const TickInputRecord record = PredictedInput(tick);
  BuildTickInput(record, tickInput);
  TickScope scope;
  scope.Input = &tickInput;
  scope.Events = &eventBuffer;
  scope.Verified = false;
  scope.Culling = culling;
  const TickResult result = simulation->Tick(predicted, scope);
  if (!result.Ok) return Fail(result.Error);
  DeliverPredicted(tick, eventBuffer);
  return {};
}

TickInputRecord SessionRunner::PredictedInput(int32_t tick) const {
  TickInputRecord record;
  record.Tick = tick;
  for (int slot = 0; slot < MAX_PLAYER_SLOTS; ++slot) {
    SlotInputRecord& target = record.Slots[static_cast<size_t>(slot)];
    const auto local = localInputs.find({slot, tick});
    if (local != localInputs.end()) {
      target.Input = local->second;
      target.Connected = true;
    } else {
      // Another slot repeats its last confirmed input; commands and player data are never predicted.
      target.Input = lastConfirmed[static_cast<size_t>(slot)].Input;
      target.Connected = lastConfirmed[static_cast<size_t>(slot)].Connected;
    }
  }
  return record;
}

TickResult SessionRunner::RunSyncTest() {
  const int32_t end = VerifiedTick();
  const int32_t start = std::max(0, end - settings.SyncTestDepth);
  const FrameBuffer* saved = SavedFrame(start);
  if (saved == nullptr || start == end) return {};
  scratch.CopyFrom(*saved);
  for (int32_t frame = start; frame < end; ++frame) {
    const auto record = std::find_if(history.begin(), history.end(),
                                     [frame](const TickInputRecord& r) { return r.Tick == frame; });
    if (record == history.end()) return {};
    BuildTickInput(*record, tickInput);
    TickScope scope;
    scope.Input = &tickInput;
    scope.Events = &scratchEvents;
    scope.Verified = true;
    const TickResult result = simulation->Tick(scratch, scope);
    if (!result.Ok)
      return Fail("sync test: recomputing frame " + std::to_string(frame + 1) + ": " + result.Error);
    const uint64_t recomputed = scratch.Checksum();
    const uint64_t expected = checksums.at(frame + 1);
    if (recomputed != expected) {
      syncFailure = SyncTestFailure{frame + 1, expected, recomputed};
      return Fail("sync test: frame " + std::to_string(frame + 1) + " differs when recomputed from frame " +
                  std::to_string(start));
    }
  }
  return {};
}

void SessionRunner::SaveVerified() {
  const int32_t number = VerifiedTick();
  const size_t at = static_cast<size_t>(number) % ring.size();
  ring[at].CopyFrom(verified);
  ringNumbers[at] = number;
  const uint64_t checksum = verified.Checksum();
  if (const auto known = checksums.find(number); known != checksums.end()) {
    known->second = checksum;
  } else if (settings.ChecksumHistory > 0 &&
             checksums.size() >= static_cast<size_t>(settings.ChecksumHistory) &&
             checksums.rbegin()->first < number) {
    auto oldest = checksums.extract(checksums.begin());  // the one trimmed anyway: its node takes the newest
    oldest.key() = number;
    oldest.mapped() = checksum;
    checksums.insert(std::move(oldest));
  } else {
    checksums.emplace(number, checksum);
  }
  while (checksums.size() > static_cast<size_t>(std::max(settings.ChecksumHistory, 0)))
    checksums.erase(checksums.begin());
}

const FrameBuffer* SessionRunner::SavedFrame(int32_t frame) const {
  if (frame < 0 || ring.empty()) return nullptr;
  const size_t at = static_cast<size_t>(frame) % ring.size();
  return ringNumbers[at] == frame ? &ring[at] : nullptr;
}

std::optional<uint64_t> SessionRunner::VerifiedChecksum(int32_t frame) const {
  const auto it = checksums.find(frame);
  if (it == checksums.end()) return std::nullopt;
  return it->second;
}

namespace {
bool SameEvent(EventId id, std::span<const std::byte> bytes, EventId otherId,
               const std::vector<std::byte>& other) {
  return id == otherId && bytes.size() == other.size() &&
         std::equal(bytes.begin(), bytes.end(), other.begin());
}
}  // namespace

void SessionRunner::DeliverPredicted(int32_t tick, const EventBuffer& buffer) {
  std::vector<RecordedEvent>& delivered = predictedEvents[tick];
  std::vector<bool> matched(delivered.size(), false);
  std::vector<RecordedEvent> now;
  for (const RaisedEvent& event : buffer.Events()) {
    const std::span<const std::byte> bytes(buffer.Data(event), event.Size);
    bool found = false;
    for (size_t i = 0; i < delivered.size() && !found; ++i) {
      if (!matched[i] && SameEvent(event.Id, bytes, delivered[i].Id, delivered[i].Bytes))
        matched[i] = found = true;
    }
    if (!found) events.Dispatch(event.Id, EventDelivery::Raised, bytes.data(), EventInfo{tick, false});
    now.push_back(RecordedEvent{event.Id, std::vector<std::byte>(bytes.begin(), bytes.end())});
  }
  for (size_t i = 0; i < delivered.size(); ++i) {
    if (!matched[i]) {
      events.Dispatch(delivered[i].Id, EventDelivery::Withdrawn, delivered[i].Bytes.data(),
                      EventInfo{tick, false});
    }
  }
  delivered = std::move(now);
}

void SessionRunner::DeliverVerified(int32_t tick, const EventBuffer& buffer) {
  std::vector<RecordedEvent> delivered;
  if (auto node = predictedEvents.extract(tick)) delivered = std::move(node.mapped());
  std::vector<bool> matched(delivered.size(), false);
  for (const RaisedEvent& event : buffer.Events()) {
    const std::span<const std::byte> bytes(buffer.Data(event), event.Size);
    bool found = false;
    for (size_t i = 0; i < delivered.size() && !found; ++i) {
      if (!matched[i] && SameEvent(event.Id, bytes, delivered[i].Id, delivered[i].Bytes))
        matched[i] = found = true;
    }
    events.Dispatch(event.Id, found ? EventDelivery::Confirmed : EventDelivery::Raised, bytes.data(),
                    EventInfo{tick, true});
  }
  for (size_t i = 0; i < delivered.size(); ++i) {
    if (!matched[i]) {
      events.Dispatch(delivered[i].Id, EventDelivery::Withdrawn, delivered[i].Bytes.data(),
                      EventInfo{tick, false});
    }
  }
}

SimFrame SessionRunner::View(bool predictedFrame) {
  static_assert(std::is_trivially_copyable_v<CullingArea>);
  viewScope = TickScope{};
  viewScope.Verified = !predictedFrame;
  return SimFrame(predictedFrame ? predicted.Data() : verified.Data(), *simulation, viewScope);
}

std::vector<std::byte> SessionRunner::SaveSnapshot() const {
  return std::vector<std::byte>(verified.Bytes().begin(), verified.Bytes().end());
}

bool SessionRunner::RestoreSnapshot(std::span<const std::byte> bytes, std::string* error) {
  if (bytes.size() != simulation->Layout().TotalBytes) {
    if (error != nullptr)
      *error = "snapshot of " + std::to_string(bytes.size()) + " bytes does not fit this session's frame";
    return false;
  }
  if (!started) {
    verified = simulation->NewFrame();
    predicted = simulation->NewFrame();
    scratch = simulation->NewFrame();
    ring.clear();
    for (int i = 0; i < settings.HistoryFrames; ++i)
      ring.push_back(simulation->NewFrame());
    ringNumbers.assign(static_cast<size_t>(settings.HistoryFrames), -1);
    started = true;
  }
  verified.CopyFrom(bytes);
  predicted.CopyFrom(verified);
  const int32_t number = VerifiedTick();
  std::erase_if(confirmed, [number](const auto& entry) { return entry.first < number; });
  history.clear();
  historyNext = 0;
  predictedEvents.clear();
  SaveVerified();
  return true;
}

}  // namespace lattice
