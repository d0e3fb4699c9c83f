// SessionRunner: owns a session's frames and advances them.
//
// The verified frame is computed from confirmed input only; the predicted frame runs ahead of it on
// predicted input (the local slots' own input, the last confirmed input of the others) and is
// recomputed from the verified frame whenever the verified frame advances. Locally every input is
// confirmed at once, so the two coincide. Events are delivered through the EventDispatcher with the
// predicted/withdrawn/confirmed rules; verified frames are saved in a ring; the sync test re-simulates
// the last N ticks after every verified tick and compares checksums.
//
// Checksums are computed when they are needed: every frame while the sync test runs, every N-th frame
// for a relay (ChecksumInterval), and any frame still in the ring when it is asked for. A running
// session allocates nothing per tick once its buffers have grown to the session's needs: confirmed
// ticks, local inputs, early events and checksums live in rings and pools that keep their room.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ecs/simulation.h"
#include "engine/session/event_dispatcher.h"

namespace lattice {

struct SessionSettings {
  int HistoryFrames = 16;         // saved verified frames; at least SyncTestDepth + 2
  int MaxPrediction = 8;          // ticks the predicted frame may run ahead of the verified one
  int SyncTestDepth = 0;          // 0: off; N: after each verified tick re-simulate the last N ticks
  int ChecksumHistory = 1 << 16;  // verified checksums kept (a ring)
  // Frames checksummed as they are verified: frame t + 1 for every tick t that is a multiple of the
  // interval (the checksums a relay is sent); 0 for none. Other frames are checksummed on demand while
  // they are in the ring of saved frames.
  int ChecksumInterval = 0;
};

// One slot's data for one tick, owned by the runner.
struct SlotInputRecord {
  std::vector<uint8_t> Input;                 // the game's wire input
  std::shared_ptr<const SimCommand> Command;  // null for none
  std::vector<uint8_t> PlayerData;            // RuntimePlayer bytes, empty for none
  bool Connected = true;
};

struct TickInputRecord {
  int32_t Tick = 0;
  std::array<SlotInputRecord, MAX_PLAYER_SLOTS> Slots;
};

struct SyncTestFailure {
  int32_t Frame = 0;        // number of the first frame whose recomputation differs
  uint64_t Expected = 0;    // checksum of the frame first computed
  uint64_t Recomputed = 0;  // checksum of its recomputation
};

class SessionRunner {
 public:
  SessionRunner(std::unique_ptr<Simulation> simulation, SessionSettings settings = {});

  // Builds the first frame and delivers the events of the systems' initialisation steps.
  TickResult Start();

  // --- Local mode: confirmed input for the next tick (whatever its Tick says), simulated at once. The
  // record is copied into recycled storage, so a caller that reuses one record allocates nothing. ---
  TickResult Step(const TickInputRecord& input);

  // --- Prediction: confirmed input may arrive later than the local player's own. ---
  // Confirmed input for a tick at or after the verified tick; ticks arrive in any order.
  void Confirm(const TickInputRecord& input);
  // The local player's own input for a tick it has not confirmed yet.
  void SetLocalInput(int slot, int32_t tick, const std::vector<uint8_t>& input);
  // Verifies every tick whose input is confirmed, then predicts up to the target tick (bounded by
  // MaxPrediction ahead of the verified tick).
  TickResult Update(int32_t targetTick);

  // --- State ---
  const Simulation& Sim() const { return *simulation; }
  const FrameBuffer& VerifiedFrame() const { return verified; }
  const FrameBuffer& PredictedFrame() const { return predicted; }
  int32_t VerifiedTick() const { return verified.Number(); }
  int32_t PredictedTick() const { return predicted.Number(); }
  bool IsRunning() const { return started && failure.empty(); }
  const std::string& Failure() const { return failure; }
  const std::optional<SyncTestFailure>& SyncFailure() const { return syncFailure; }
  // Checksum of a verified frame by number: kept for the last ChecksumHistory frames when computed as
  // they were verified (see ChecksumInterval), computed now for a frame still in the ring.
  std::optional<uint64_t> VerifiedChecksum(int32_t frame) const;
  // A read-only view for the view layer (it must not change the frame).
  SimFrame View(bool predictedFrame);
  EventDispatcher& Events() { return events; }

  // --- Frames in raw form ---
  // The verified frame's bytes (a snapshot another peer or a rejoin can start from).
  std::vector<std::byte> SaveSnapshot() const;
  bool RestoreSnapshot(std::span<const std::byte> bytes, std::string* error = nullptr);
  // A saved verified frame of the ring, by number, if it is still kept.
  const FrameBuffer* SavedFrame(int32_t frame) const;
  // Called with every confirmed tick's input when it is simulated (for replays).
  void OnConfirmedTick(std::function<void(const TickInputRecord&)> observer) {
    confirmedObserver = std::move(observer);
  }
  // Culling on predicted ticks (off by default).
  void SetPredictionCulling(CullingArea area) { culling = area; }

 private:
  void ConfirmAt(const TickInputRecord& input, int32_t tick);
  struct RecordedEvent {
    EventId Id;
    size_t Offset = 0;  // of its bytes in the tick's Data
    size_t Size = 0;
  };
  // The events delivered early for one predicted tick: a slot of a ring by tick, whose buffers keep
  // their room from one use to the next (Events[0, Count) are live). Room for a busy tick is made when
  // the session is built, so that a running session does not allocate for them.
  struct PredictedTickEvents {
    static constexpr size_t RESERVED_EVENTS = 64;
    static constexpr size_t RESERVED_BYTES = 64 * RESERVED_EVENTS;
    int32_t Tick = -1;
    std::vector<RecordedEvent> Events;
    std::vector<std::byte> Data;
    size_t Count = 0;
    void Reserve() {
      Events.reserve(RESERVED_EVENTS);
      Data.reserve(RESERVED_BYTES);
    }
    std::span<const std::byte> BytesOf(size_t i) const {
      return {Data.data() + Events[i].Offset, Events[i].Size};
    }
  };
  struct LocalInput {
    int Slot = 0;
    int32_t Tick = 0;
    bool Live = false;
    std::vector<uint8_t> Input;
  };
  struct ChecksumEntry {
    int32_t Frame = -1;
    bool Known = false;
    uint64_t Value = 0;
  };
  using ConfirmedMap = std::map<int32_t, TickInputRecord>;

  TickResult Fail(std::string message);
  void AllocateFrames();
  TickResult VerifyNext();
  TickResult PredictNext();
  TickResult RunSyncTest();
  void BuildTickInput(const TickInputRecord& record, TickInput& out) const;
  void FillPredictedInput(int32_t tick);
  void DeliverVerified(int32_t tick, const EventBuffer& buffer);
  void DeliverPredicted(int32_t tick, const EventBuffer& buffer);
  PredictedTickEvents& PredictedEventsOf(int32_t tick);
  void SaveVerified();
  bool ChecksumNeededAtSave(int32_t frame) const;

  std::unique_ptr<Simulation> simulation;
  SessionSettings settings;
  EventDispatcher events;
  FrameBuffer verified;
  FrameBuffer predicted;
  FrameBuffer scratch;
  std::vector<FrameBuffer> ring;
  std::vector<int32_t> ringNumbers;
  EventBuffer eventBuffer;
  EventBuffer scratchEvents;
  TickInput tickInput;
  CullingArea culling;
  TickScope viewScope;
  bool started = false;
  std::string failure;
  std::optional<SyncTestFailure> syncFailure;

  ConfirmedMap confirmed;                               // awaiting verification, in any order
  std::vector<ConfirmedMap::node_type> spareConfirmed;  // nodes of verified ticks, reused
  std::vector<TickInputRecord> history;  // simulated confirmed ticks, for the sync test (a ring)
  size_t historyNext = 0;
  std::array<SlotInputRecord, MAX_PLAYER_SLOTS> lastConfirmed;
  TickInputRecord predictedRecord;      // the input of the tick being predicted
  std::vector<LocalInput> localInputs;  // the local slots' unverified inputs; dead entries reused
  std::vector<PredictedTickEvents> predictedEvents;  // by tick modulo its size
  PredictedTickEvents spareEvents;                   // the recomputed tick's events, swapped into the ring
  std::vector<bool> matchedEvents;
  mutable std::vector<ChecksumEntry> checksums;  // by frame modulo its size
  std::function<void(const TickInputRecord&)> confirmedObserver;
};

}  // namespace lattice
