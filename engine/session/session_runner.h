// SessionRunner: owns a session's frames and advances them.
//
// The verified frame is computed from confirmed input only; the predicted frame runs ahead of it on
// predicted input (the local slots' own input, the last confirmed input of the others) and is
// recomputed from the verified frame whenever the verified frame advances. Locally every input is
// confirmed at once, so the two coincide. Events are delivered through the EventDispatcher with the
// predicted/withdrawn/confirmed rules; verified frames are saved in a ring and checksummed; the sync
// test re-simulates the last N ticks after every verified tick and compares checksums.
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
  int ChecksumHistory = 1 << 16;  // verified checksums kept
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

  // --- Local mode: confirmed input for the next tick, simulated at once. ---
  TickResult Step(TickInputRecord input);

  // --- Prediction: confirmed input may arrive later than the local player's own. ---
  // Confirmed input for a tick at or after the verified tick; ticks arrive in any order.
  void Confirm(TickInputRecord input);
  // The local player's own input for a tick it has not confirmed yet.
  void SetLocalInput(int slot, int32_t tick, std::vector<uint8_t> input);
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
  // Checksum of a verified frame by number, if it is still kept.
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
  struct RecordedEvent {
    EventId Id;
    std::vector<std::byte> Bytes;
  };

  TickResult Fail(std::string message);
  TickResult VerifyNext();
  TickResult PredictNext();
  TickResult RunSyncTest();
  void BuildTickInput(const TickInputRecord& record, TickInput& out) const;
  TickInputRecord PredictedInput(int32_t tick) const;
  void DeliverVerified(int32_t tick, const EventBuffer& buffer);
  void DeliverPredicted(int32_t tick, const EventBuffer& buffer);
  void SaveVerified();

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

  // A steady session allocates nothing per tick: the map nodes of verified ticks and of old checksums
  // are reused for new ones, and the sync test's history is a ring.
  std::map<int32_t, TickInputRecord> confirmed;  // awaiting verification
  std::map<int32_t, TickInputRecord>::node_type spareConfirmed;
  std::vector<TickInputRecord> history;  // simulated confirmed ticks, for the sync test (a ring)
  size_t historyNext = 0;
  std::array<SlotInputRecord, MAX_PLAYER_SLOTS> lastConfirmed;
  std::map<std::pair<int, int32_t>, std::vector<uint8_t>> localInputs;  // (slot, tick) -> input
  std::map<int32_t, std::vector<RecordedEvent>> predictedEvents;        // delivered early, by tick
  std::map<int32_t, uint64_t> checksums;
  std::function<void(const TickInputRecord&)> confirmedObserver;
};

}  // namespace lattice
