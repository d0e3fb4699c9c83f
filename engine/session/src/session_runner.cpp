/*
 * Queues confirmed input by tick, turns it into verified frames and fills the gap up to the
 * requested tick with predicted ones. Start or RestoreSnapshot has to build the frames first;
 * Confirm and SetLocalInput only store input, and Update does the simulating, verified ticks
 * before predicted ones. Both kinds of tick share one tick input and one event buffer, so a tick's
 * events are delivered before the next tick runs. Events sent early are recorded per tick and
 * compared with each recomputation. The first failure is kept and stops later updates.
 */
#include "engine/session/session_runner.h"

#include <algorithm>
#include <cstring>

namespace lattice {

namespace {

constexpr size_t SPARE_CONFIRMED_NODES = 256;  // confirmed ticks that may wait at once without allocating
constexpr int32_t FIRST_CONFIRMED_NODES = 32;  // made before the session starts
constexpr size_t RESERVED_INPUT_BYTES = 64;    // room made for each local input (a slot's wire input)

// Copies a tick's input into a record that keeps its buffers' room.
void AssignRecord(TickInputRecord& target, const TickInputRecord& source) {
  target.Tick = source.Tick;
  for (size_t slot = 0; slot < target.Slots.size(); ++slot) {
    SlotInputRecord& to = target.Slots[slot];
    const SlotInputRecord& from = source.Slots[slot];
    to.Input.assign(from.Input.begin(), from.Input.end());
    to.Command = from.Command;
    to.PlayerData.assign(from.PlayerData.begin(), from.PlayerData.end());
    to.Connected = from.Connected;
  }
}

}  // namespace

SessionRunner::SessionRunner(std::unique_ptr<Simulation> sim, SessionSettings sessionSettings)
    : simulation(std::move(sim)), settings(sessionSettings) {
  // The saved frames, the sync test's inputs and the early events are all rings of this size, so
  // it must cover both the sync depth and the prediction window. With the defaults and a sync
  // depth of 20 it becomes max(16, 22, 10) = 22.
  settings.HistoryFrames =
      std::max({settings.HistoryFrames, settings.SyncTestDepth + 2, settings.MaxPrediction + 2});
  // Until its first verified tick, a slot without local input is predicted as disconnected.
  for (SlotInputRecord& slot : lastConfirmed)
    slot.Connected = false;
  // Local inputs live from when they are set until their tick is verified: at most the prediction
  // limit and one more of them, so a session running ahead by that much allocates nothing for them.
  localInputs.resize(static_cast<size_t>(settings.MaxPrediction) + 2);
  for (LocalInput& entry : localInputs)
    entry.Input.reserve(RESERVED_INPUT_BYTES);
  spareConfirmed.reserve(SPARE_CONFIRMED_NODES);
  // Nodes are made by inserting into the map and extracting again, which leaves the map empty and
  // the nodes ready to be given another key.
  for (int32_t i = 0; i < FIRST_CONFIRMED_NODES; ++i) {
    confirmed.emplace(i, TickInputRecord{});
    spareConfirmed.push_back(confirmed.extract(i));
  }
  if (settings.SyncTestDepth > 0) {
    history.resize(static_cast<size_t>(settings.HistoryFrames));
    // No tick looked up is negative, so -1 marks a record as unused.
    for (TickInputRecord& record : history)
      record.Tick = -1;
  }
  predictedEvents.resize(static_cast<size_t>(settings.HistoryFrames));
  for (PredictedTickEvents& slot : predictedEvents)
    slot.Reserve();
  spareEvents.Reserve();
  matchedEvents.reserve(PredictedTickEvents::RESERVED_EVENTS);
  // At least one entry per saved frame, so that any frame in the ring has a place for a checksum
  // computed on demand.
  checksums.resize(static_cast<size_t>(std::max(settings.ChecksumHistory, settings.HistoryFrames)));
}

TickResult SessionRunner::Fail(std::string message) {
  // Later failures return the first message, which is the one closest to the cause.
  if (failure.empty()) failure = std::move(message);
  return {false, failure};
}

void SessionRunner::AllocateFrames() {
  verified = simulation->NewFrame();
  predicted = simulation->NewFrame();
  scratch = simulation->NewFrame();
  ring.clear();
  for (int i = 0; i < settings.HistoryFrames; ++i)
    ring.push_back(simulation->NewFrame());
  // -1 keeps SavedFrame from handing out a frame that has not been filled yet.
  ringNumbers.assign(static_cast<size_t>(settings.HistoryFrames), -1);
}

TickResult SessionRunner::Start() {
  if (started) return Fail("the session has started already");
  AllocateFrames();
  const TickResult result = simulation->CreateFirstFrame(verified, eventBuffer);
  if (!result.Ok) return Fail(result.Error);
  started = true;
  // Both frames start with the same number, so prediction continues from the first frame.
  predicted.CopyFrom(verified);
  SaveVerified();
  // The initialisation steps' events belong to no tick.
  for (const RaisedEvent& event : eventBuffer.Events()) {
    events.Dispatch(event.Id, EventDelivery::Raised, eventBuffer.Data(event), EventInfo{-1, true});
  }
  return {};
}

// With the verified tick at 5, the input is filed under 5 and the target is 6. Update verifies
// tick 5, copies the result to the predicted frame and finds nothing left to predict.
TickResult SessionRunner::Step(const TickInputRecord& input) {
  ConfirmAt(input, VerifiedTick());
  return Update(VerifiedTick() + 1);
}

void SessionRunner::Confirm(const TickInputRecord& input) {
  ConfirmAt(input, input.Tick);
}

void SessionRunner::ConfirmAt(const TickInputRecord& input, int32_t tick) {
  if (started && tick < VerifiedTick()) return;  // already verified: a duplicate
  if (const auto known = confirmed.find(tick); known != confirmed.end()) {
    // A tick confirmed again while it still waits takes the newer input.
    AssignRecord(known->second, input);
    // The copy brought the source's own Tick along, which Step allows to be anything. VerifyNext
    // reads the tick from the record, so it must equal the key.
    known->second.Tick = tick;
  } else if (!spareConfirmed.empty()) {
    ConfirmedMap::node_type node = std::move(spareConfirmed.back());
    spareConfirmed.pop_back();
    // Giving an extracted node a new key reuses both the map node and the room of its record's
    // buffers.
    node.key() = tick;
    AssignRecord(node.mapped(), input);
    node.mapped().Tick = tick;
    confirmed.insert(std::move(node));
  } else {
    confirmed.emplace(tick, input).first->second.Tick = tick;
  }
}

void SessionRunner::SetLocalInput(int slot, int32_t tick, const std::vector<uint8_t>& input) {
  if (slot < 0 || slot >= MAX_PLAYER_SLOTS || (started && tick < VerifiedTick())) return;
  LocalInput* free = nullptr;
  // A slot has at most one live entry per tick, and setting it again overwrites it. The scan goes
  // on past the first dead entry because a live match may follow.
  for (LocalInput& entry : localInputs) {
    if (entry.Live && entry.Slot == slot && entry.Tick == tick) {
      entry.Input.assign(input.begin(), input.end());
      return;
    }
    if (!entry.Live && free == nullptr) free = &entry;
  }
  if (free == nullptr) free = &localInputs.emplace_back();
  free->Slot = slot;
  free->Tick = tick;
  free->Live = true;
  free->Input.assign(input.begin(), input.end());
}

TickResult SessionRunner::Update(int32_t targetTick) {
  // An early call is recorded as the session's failure, so Start or RestoreSnapshot must come
  // before the first Update.
  if (!started) return Fail("the session has not started");
  if (!failure.empty()) return {false, failure};
  bool advanced = false;
  // Stops at the first gap: at verified tick 5 with ticks 5, 6 and 8 confirmed, ticks 5 and 6 are
  // verified and 8 waits for 7.
  while (confirmed.count(VerifiedTick()) != 0) {
    const TickResult result = VerifyNext();
    if (!result.Ok) return result;
    advanced = true;
  }
  // Predicted ticks built on the old verified frame are dropped here and simulated again below
  // with the newer input.
  if (advanced || PredictedTick() < VerifiedTick()) predicted.CopyFrom(verified);
  // With the verified tick at 10, a target of 25 and a limit of 8, prediction stops at 18.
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
    // The command is borrowed, not shared, so the record must outlive the simulation of the tick.
    target.Command = source.Command.get();
    target.PlayerData = source.PlayerData;
    target.Connected = source.Connected;
  }
}

TickResult SessionRunner::VerifyNext() {
  // Holding the extracted node keeps the record alive for the whole method, and its storage can be
  // recycled at the end.
  ConfirmedMap::node_type node = confirmed.extract(VerifiedTick());
  const TickInputRecord& record = node.mapped();
  const int32_t tick = record.Tick;
  BuildTickInput(record, tickInput);
  TickScope scope;
  scope.Input = &tickInput;
  scope.Events = &eventBuffer;
  scope.Verified = true;
  const TickResult result = simulation->Tick(verified, scope);
  if (!result.Ok) return Fail(result.Error);
  // Only what FillPredictedInput repeats is kept: the input and the connection state.
  for (size_t slot = 0; slot < lastConfirmed.size(); ++slot) {
    lastConfirmed[slot].Input.assign(record.Slots[slot].Input.begin(), record.Slots[slot].Input.end());
    lastConfirmed[slot].Connected = record.Slots[slot].Connected;
  }
  // The frame is saved before the sync test below, which reads its checksum as the expected value.
  SaveVerified();
  if (confirmedObserver) confirmedObserver(record);
  if (!history.empty()) {
    AssignRecord(history[historyNext], record);
    historyNext = (historyNext + 1) % history.size();
  }
  for (LocalInput& entry : localInputs) {
    // Entries up to this tick can no longer be predicted from; they keep their buffers for
    // SetLocalInput to reuse.
    if (entry.Tick <= tick) entry.Live = false;
  }
  // Nodes beyond the reserved capacity are freed instead, so the spare list itself never
  // reallocates.
  if (spareConfirmed.size() < spareConfirmed.capacity()) spareConfirmed.push_back(std::move(node));
  DeliverVerified(tick, eventBuffer);
  if (settings.SyncTestDepth > 0) return RunSyncTest();
  return {};
}

// Advances the predicted frame by one tick. Nothing goes into the ring or the checksums, so a
// prediction leaves only the frame and the record of its early events, and can be thrown away by
// copying the verified frame over it.
TickResult SessionRunner::PredictNext() {
  const int32_t tick = PredictedTick();
  FillPredictedInput(tick);
  BuildTickInput(predictedRecord, tickInput);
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

void SessionRunner::FillPredictedInput(int32_t tick) {
  predictedRecord.Tick = tick;
  // Another slot repeats its last confirmed input; commands and player data are never predicted.
  for (size_t slot = 0; slot < predictedRecord.Slots.size(); ++slot) {
    SlotInputRecord& target = predictedRecord.Slots[slot];
    target.Input.assign(lastConfirmed[slot].Input.begin(), lastConfirmed[slot].Input.end());
    target.Connected = lastConfirmed[slot].Connected;
    target.Command = nullptr;
    target.PlayerData.clear();
  }
  // Local input is applied last so that it replaces the repeated input, and it makes the slot
  // count as connected even before its first confirmed tick.
  for (const LocalInput& entry : localInputs) {
    if (!entry.Live || entry.Tick != tick) continue;
    SlotInputRecord& target = predictedRecord.Slots[static_cast<size_t>(entry.Slot)];
    target.Input.assign(entry.Input.begin(), entry.Input.end());
    target.Connected = true;
  }
}

// Replays recent ticks on a scratch frame. With a depth of 3 and the verified frame at 10, it
// starts from saved frame 7, runs ticks 7, 8 and 9 and compares frames 8, 9 and 10. The replay
// writes to its own event buffer, so its events reach no handler.
TickResult SessionRunner::RunSyncTest() {
  const int32_t end = VerifiedTick();
  // Early in a session fewer ticks exist than the depth asks for, so the start is held at frame 0.
  const int32_t start = std::max(0, end - settings.SyncTestDepth);
  const FrameBuffer* saved = SavedFrame(start);
  if (saved == nullptr || start == end) return {};
  scratch.CopyFrom(*saved);
  for (int32_t frame = start; frame < end; ++frame) {
    const auto record = std::find_if(history.begin(), history.end(),
                                     [frame](const TickInputRecord& r) { return r.Tick == frame; });
    // A restored snapshot empties the history, so the test ends without a verdict until the ticks
    // it needs have been recorded again.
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
    const uint64_t expected = VerifiedChecksum(frame + 1).value_or(0);
    if (recomputed != expected) {
      syncFailure = SyncTestFailure{frame + 1, expected, recomputed};
      return Fail("sync test: frame " + std::to_string(frame + 1) + " differs when recomputed from frame " +
                  std::to_string(start));
    }
  }
  return {};
}

bool SessionRunner::ChecksumNeededAtSave(int32_t frame) const {
  if (settings.SyncTestDepth > 0) return true;
  // Frame t + 1 results from tick t, hence the minus one: an interval of 60 selects frames 1, 61,
  // 121 and so on.
  return settings.ChecksumInterval > 0 && frame >= 1 && (frame - 1) % settings.ChecksumInterval == 0;
}

void SessionRunner::SaveVerified() {
  const int32_t number = VerifiedTick();
  // In a ring of 16, frame 20 takes place 4 and replaces frame 4; the stored number tells
  // SavedFrame which of them is there.
  const size_t at = static_cast<size_t>(number) % ring.size();
  ring[at].CopyFrom(verified);
  ringNumbers[at] = number;
  ChecksumEntry& entry = checksums[static_cast<size_t>(number) % checksums.size()];
  entry.Frame = number;
  // The entry is claimed even when no checksum is computed, so the value left by an older frame is
  // not taken for this one's.
  entry.Known = ChecksumNeededAtSave(number);
  if (entry.Known) entry.Value = verified.Checksum();
}

const FrameBuffer* SessionRunner::SavedFrame(int32_t frame) const {
  if (frame < 0 || ring.empty()) return nullptr;
  const size_t at = static_cast<size_t>(frame) % ring.size();
  return ringNumbers[at] == frame ? &ring[at] : nullptr;
}

std::optional<uint64_t> SessionRunner::VerifiedChecksum(int32_t frame) const {
  if (frame < 0 || checksums.empty()) return std::nullopt;
  ChecksumEntry& entry = checksums[static_cast<size_t>(frame) % checksums.size()];
  if (entry.Frame != frame) return std::nullopt;
  // Computed at most once per frame and cached, which is why the entries are mutable. Once the
  // frame has left the ring, a checksum not computed by then is unavailable.
  if (!entry.Known) {
    const FrameBuffer* saved = SavedFrame(frame);
    if (saved == nullptr) return std::nullopt;
    entry.Value = saved->Checksum();
    entry.Known = true;
  }
  return entry.Value;
}

namespace {
bool SameEvent(EventId id, std::span<const std::byte> bytes, EventId otherId,
               std::span<const std::byte> other) {
  return id == otherId && bytes.size() == other.size() &&
         std::equal(bytes.begin(), bytes.end(), other.begin());
}
}  // namespace

// Returns the record for a tick, emptying the slot if it last served another one. The ring holds
// at least MaxPrediction + 2 slots, so ticks within one prediction window never share a slot.
SessionRunner::PredictedTickEvents& SessionRunner::PredictedEventsOf(int32_t tick) {
  PredictedTickEvents& slot = predictedEvents[static_cast<size_t>(tick) % predictedEvents.size()];
  if (slot.Tick != tick) {
    slot.Tick = tick;
    slot.Count = 0;
  }
  return slot;
}

// Tells handlers only what changed since the tick was last predicted. If A and B were delivered
// before and the tick now raises A and C, then A stays silent, C is Raised and B is Withdrawn. The
// new list is gathered in the spare record, because the old one is still being compared.
void SessionRunner::DeliverPredicted(int32_t tick, const EventBuffer& buffer) {
  PredictedTickEvents& delivered = PredictedEventsOf(tick);
  matchedEvents.assign(delivered.Count, false);
  spareEvents.Count = 0;
  spareEvents.Data.clear();
  for (const RaisedEvent& event : buffer.Events()) {
    const std::span<const std::byte> bytes(buffer.Data(event), event.Size);
    bool found = false;
    for (size_t i = 0; i < delivered.Count && !found; ++i) {
      // Each earlier event can be matched once, so two identical events need two earlier ones to
      // stay silent.
      if (!matchedEvents[i] && SameEvent(event.Id, bytes, delivered.Events[i].Id, delivered.BytesOf(i)))
        matchedEvents[i] = found = true;
    }
    if (!found) events.Dispatch(event.Id, EventDelivery::Raised, bytes.data(), EventInfo{tick, false});
    if (spareEvents.Count == spareEvents.Events.size()) spareEvents.Events.emplace_back();
    RecordedEvent& recorded = spareEvents.Events[spareEvents.Count++];
    recorded.Id = event.Id;
    // An offset stays valid when Data grows and moves; a pointer would not.
    recorded.Offset = spareEvents.Data.size();
    recorded.Size = bytes.size();
    spareEvents.Data.insert(spareEvents.Data.end(), bytes.begin(), bytes.end());
  }
  for (size_t i = 0; i < delivered.Count; ++i) {
    if (!matchedEvents[i]) {
      events.Dispatch(delivered.Events[i].Id, EventDelivery::Withdrawn, delivered.BytesOf(i).data(),
                      EventInfo{tick, false});
    }
  }
  // Swapped only after the withdrawals, which read the old bytes. Both records keep their buffers
  // for the next tick.
  std::swap(delivered.Events, spareEvents.Events);
  std::swap(delivered.Data, spareEvents.Data);
  delivered.Count = spareEvents.Count;
  spareEvents.Count = 0;
}

// Settles a tick for good. If A and B were delivered early and the verified tick raises A and C,
// then A is Confirmed, C is Raised and B is Withdrawn. In local mode nothing was delivered early,
// so every event is Raised.
void SessionRunner::DeliverVerified(int32_t tick, const EventBuffer& buffer) {
  PredictedTickEvents& delivered = PredictedEventsOf(tick);
  matchedEvents.assign(delivered.Count, false);
  for (const RaisedEvent& event : buffer.Events()) {
    const std::span<const std::byte> bytes(buffer.Data(event), event.Size);
    bool found = false;
    for (size_t i = 0; i < delivered.Count && !found; ++i) {
      if (!matchedEvents[i] && SameEvent(event.Id, bytes, delivered.Events[i].Id, delivered.BytesOf(i)))
        matchedEvents[i] = found = true;
    }
    events.Dispatch(event.Id, found ? EventDelivery::Confirmed : EventDelivery::Raised, bytes.data(),
                    EventInfo{tick, true});
  }
  for (size_t i = 0; i < delivered.Count; ++i) {
    if (!matchedEvents[i]) {
      events.Dispatch(delivered.Events[i].Id, EventDelivery::Withdrawn, delivered.BytesOf(i).data(),
                      EventInfo{tick, false});
    }
  }
  // Frees the slot, so the settled events cannot be matched or withdrawn again.
  delivered.Tick = -1;
  delivered.Count = 0;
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
  // The size is checked before anything changes, so a refused snapshot leaves the session as it
  // was.
  if (bytes.size() != simulation->Layout().TotalBytes) {
    if (error != nullptr)
      *error = "snapshot of " + std::to_string(bytes.size()) + " bytes does not fit this session's frame";
    return false;
  }
  // A restore can take the place of Start; the first frame is then not built and no initialisation
  // events are delivered.
  if (!started) {
    AllocateFrames();
    started = true;
  }
  verified.CopyFrom(bytes);
  predicted.CopyFrom(verified);
  const int32_t number = VerifiedTick();
  // Update looks only for the current verified tick, so older entries would stay in the map
  // unused. Later ones are kept to catch up with.
  std::erase_if(confirmed, [number](const auto& entry) { return entry.first < number; });
  // Recorded inputs and early events belong to the run before the snapshot and must not be matched
  // with ticks simulated from it.
  for (TickInputRecord& record : history)
    record.Tick = -1;
  historyNext = 0;
  for (PredictedTickEvents& slot : predictedEvents) {
    slot.Tick = -1;
    slot.Count = 0;
  }
  SaveVerified();
  return true;
}

}  // namespace lattice
