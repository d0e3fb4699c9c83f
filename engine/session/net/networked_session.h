// NetworkedSession: a SessionRunner fed by a room's input relay.
//
// The local slot's input is polled from the game once per predicted tick and sent ahead; confirmed
// ticks from the relay are verified in order, and the predicted frame is recomputed from the verified
// one when they differ from what was predicted. A clock keeps the predicted tick ahead of the server's
// by the round trip plus a margin, moving at most one tick faster or slower per frame than real time,
// and never more than the prediction limit ahead of the last verified tick. Checksums of verified frames
// go to the server every N ticks; snapshots are served on request and a late joiner starts from one. A
// member that lost its connection keeps its verified frame (KeptFrame) and resumes from it on its next
// connection, so it needs no other member to serve one (a player alone with bots has none).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/net/client.h"
#include "engine/net/input_relay.h"
#include "engine/session/session_runner.h"

namespace lattice {

struct NetworkedSessionSettings {
  int MaxPrediction = 12;           // ticks ahead of the last verified tick
  int InputMarginTicks = 2;         // extra lead over half the round trip
  uint16_t ChecksumInterval = 60;   // checksums of verified frames every N ticks
  uint16_t TickRate = 60;           // the relay's ticks per second
  uint32_t StartTimeoutMs = 10000;  // the server reports a session that has not started by then
};

enum class NetworkedSessionState {
  Idle,      // no session requested yet
  Starting,  // asked the room to start, waiting for every member
  Running,
  StartTimedOut,  // "game start timed out"
  Ended,          // the room's plugin ended the session (see EndMessage)
  Disconnected,   // the connection to the server is gone
  Failed,         // a tick stopped (see Error)
};

// A verified frame kept from an earlier connection to a session: the frame's bytes and its number (the
// frame after tick Number - 1).
struct KeptFrame {
  std::vector<std::byte> Bytes;
  int32_t Number = 0;
  bool Empty() const { return Bytes.empty(); }
};

class NetworkedSession : public relay::InputRelayListener, public relay::ClientListener {
 public:
  // Builds the simulation of a session from the configuration bytes and the player count.
  using SimulationFactory = std::function<std::unique_ptr<Simulation>(std::span<const uint8_t> config,
                                                                      int players, std::string* error)>;
  // The local slot's wire input for a tick.
  using InputPoll = std::function<std::vector<uint8_t>(int32_t tick)>;
  // The same written into a buffer that keeps its room from tick to tick (no allocation per tick).
  using InputPollInto = std::function<void(int32_t tick, std::vector<uint8_t>& input)>;

  NetworkedSession(relay::Client& client, SimulationFactory factory, InputPoll poll,
                   NetworkedSessionSettings settings = {});
  NetworkedSession(relay::Client& client, SimulationFactory factory, InputPollInto poll,
                   NetworkedSessionSettings settings = {});
  ~NetworkedSession() override;

  // Asks the room to start a session with this configuration (RuntimeConfig bytes) and slot count.
  bool Start(std::span<const uint8_t> config, int players);
  // As Start, for a member coming back to the running session with a frame it kept: the room continues
  // from it when it still holds the ticks after it, else another member's snapshot is asked for.
  bool Resume(std::span<const uint8_t> config, int players, KeptFrame kept);
  // Watches the room's session without a slot: verified frames only, no input, no prediction.
  bool Spectate(std::span<const uint8_t> config, int players);
  bool IsSpectator() const { return spectator; }
  // The latest verified frame, to come back with after a disconnection (empty before it started).
  KeptFrame KeepFrame() const;
  // The session went on from the frame Resume was given (the server needed nobody else's snapshot).
  bool ResumedFromKeptFrame() const { return resumedFromKeptFrame; }
  // Advances the clock and the frames; call once per frame after Client::Service().
  void Update();

  bool SendCommand(const SimCommand& command);
  bool SendPlayerData(std::span<const uint8_t> runtimePlayer);

  NetworkedSessionState State() const { return state; }
  const std::string& Error() const { return error; }
  const std::string& EndMessage() const { return endMessage; }
  int LocalSlot() const { return localSlot; }  // -1 for a spectator
  SessionRunner* Runner() { return runner.get(); }
  // Ticks the server reported as out of step, with the slots that disagreed.
  const std::vector<std::pair<uint32_t, uint32_t>>& Desyncs() const { return desyncs; }
  // The latest verified checksums sent to the server (a spectator keeps them unsent; up to
  // SENT_CHECKSUMS_KEPT), by ascending tick.
  static constexpr size_t SENT_CHECKSUMS_KEPT = 4096;
  std::span<const std::pair<uint32_t, uint64_t>> SentChecksums() const { return sentChecksums; }
  std::optional<uint64_t> SentChecksum(uint32_t tick) const;
  // Events of the session (delivered by the runner).
  EventDispatcher* Events() { return runner ? &runner->Events() : nullptr; }

  // InputRelayListener
  void OnSessionStarted(const relay::SessionInfo& info) override;
  void OnSessionStartTimedOut() override;
  void OnSnapshot(uint32_t tick, const relay::Bytes& frame) override;
  void OnTickConfirmed(const relay::ConfirmedTick& tick) override;
  void OnSnapshotRequested(uint32_t requestId) override;
  void OnDesync(uint32_t tick, uint32_t slotMask) override;
  void OnSessionEnded(int32_t code, const std::string& message) override;
  void OnDisconnected(relay::DisconnectCause cause) override;

 private:
  bool RequestSession(std::span<const uint8_t> config, int players, KeptFrame kept, bool spectate);
  void Fail(std::string message);
  void SendChecksums();
  int32_t TargetTick() const;

  relay::Client& client;
  SimulationFactory factory;
  InputPollInto poll;
  NetworkedSessionSettings settings;
  std::unique_ptr<SessionRunner> runner;
  NetworkedSessionState state = NetworkedSessionState::Idle;
  std::string error;
  std::string endMessage;
  int localSlot = 0;
  int32_t lastSentTick = -1;  // the latest tick whose local input went out
  int32_t shownTick = 0;      // the predicted tick the clock has reached
  uint32_t lastChecksumTick = 0;
  std::vector<std::pair<uint32_t, uint32_t>> desyncs;
  std::vector<std::pair<uint32_t, uint64_t>> sentChecksums;  // room for SENT_CHECKSUMS_KEPT
  TickInputRecord confirmedRecord;  // the confirmed tick being handed to the runner; keeps its room
  std::vector<uint8_t> polledInput;
  KeptFrame resumeFrame;  // what Resume was given, until the server says where to start
  bool resumedFromKeptFrame = false;
  bool spectator = false;
};

}  // namespace lattice
