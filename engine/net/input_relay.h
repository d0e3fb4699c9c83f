// The client side of a room's input relay, for the session runner.
//
// The runner starts the session, sends its slot's input for upcoming ticks, its commands, player data
// and checksums, and receives confirmed ticks in order. It serves snapshots when the server asks (for a
// late joiner) and, as a late joiner itself, receives a snapshot followed by the confirmed ticks since.
// Everything is driven by Client::Service(); callbacks fire inside it.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/net/protocol.h"
#include "engine/net/return_codes.h"

namespace relay {

struct SessionParams {
  Bytes Config;                          // opaque configuration, the same on every client
  std::uint8_t PlayerCount = 1;          // slots, 1..MAX_SLOTS
  std::uint16_t TickRate = 60;           // ticks per second
  std::uint16_t ChecksumInterval = 60;   // send checksums of verified frames every N ticks (0: never)
  std::uint32_t StartTimeoutMs = 10000;  // the server gives up waiting for the other members after this
  // Coming back to a running session with the verified frame that has applied this tick: the server
  // continues from it when it still holds the confirmed ticks after it (OnSnapshot with no bytes).
  std::uint32_t ResumeTick = NO_TICK;
  bool Spectate = false;  // watch without a slot: confirmed ticks only, no input
};

struct SessionInfo {
  std::uint8_t LocalSlot = 0;
  std::uint8_t PlayerCount = 0;
  std::uint16_t TickRate = 0;
  std::uint16_t ChecksumInterval = 0;
  bool LateJoin = false;  // OnSnapshot comes next, then the confirmed ticks after it
  Bytes Config;
  bool Spectator = false;  // no slot: LocalSlot means nothing and input is not sent
};

struct ConfirmedTick {
  std::uint32_t Tick = 0;
  std::uint32_t ReceivedMask = 0;  // slots whose own input arrived in time (others repeat their last input)
  std::uint32_t ActiveMask = 0;    // slots held by a connected player
  std::vector<Bytes> Inputs;       // one per slot
  std::vector<SlotBlob> Commands;  // this tick's commands, in arrival order
  std::vector<SlotBlob> PlayerData;
};

class InputRelayListener {
 public:
  virtual ~InputRelayListener() = default;
  virtual void OnSessionStarted(const SessionInfo& /*info*/) {}
  virtual void OnSessionStartTimedOut() {}
  // Late join: start from this frame, which has applied `tick` (NO_TICK: the initial frame). No bytes:
  // from the frame the client has for that tick (the initial frame, or the one it asked to resume from).
  virtual void OnSnapshot(std::uint32_t /*tick*/, const Bytes& /*frame*/) {}
  virtual void OnTickConfirmed(const ConfirmedTick& /*tick*/) {}
  // Answer with InputRelay::ServeSnapshot(requestId, ...) from a verified frame.
  virtual void OnSnapshotRequested(std::uint32_t /*requestId*/) {}
  virtual void OnDesync(std::uint32_t /*tick*/, std::uint32_t /*slotMask*/) {}
  virtual void OnInputRefused(std::int32_t /*code*/, const std::string& /*message*/) {}
  // The plugin ended or refused the session (no relay plugin, no free slot, no snapshot, shutdown).
  virtual void OnSessionEnded(std::int32_t /*code*/, const std::string& /*message*/) {}
  virtual void OnDisconnected(DisconnectCause /*cause*/) {}
};

class Client;

class InputRelay {
 public:
  void SetListener(InputRelayListener* listener) { listener_ = listener; }
  InputRelayListener* Listener() const { return listener_; }

  // Asks the room's plugin to start the session (or, once it runs, to join it late).
  bool StartSession(const SessionParams& params);
  // This client's input for `tick`; kept and resent with later input until the tick is confirmed.
  bool SendInput(std::uint32_t tick, std::span<const std::uint8_t> input, bool repeatable = true);
  bool SendCommand(std::span<const std::uint8_t> command);
  bool SendPlayerData(std::span<const std::uint8_t> data);
  // Checksum of the verified frame after `tick` (tick a multiple of the checksum interval).
  bool SendChecksum(std::uint32_t tick, std::uint64_t checksum);
  bool ServeSnapshot(std::uint32_t requestId, std::uint32_t tick, std::span<const std::uint8_t> frame);

  bool Running() const { return running_; }
  const SessionInfo& Info() const { return info_; }
  // NO_TICK before the first (and, for a late joiner, before its snapshot).
  std::uint32_t LastConfirmedTick() const {
    return nextExpected_ == 0 || awaitingSnapshot_ ? NO_TICK : nextExpected_ - 1;
  }
  // The server's session clock, estimated from its time sync and half the round trip; 0 before any.
  bool HasClock() const { return syncLocalUs_ != 0; }
  std::int64_t EstimatedServerTimeUs() const;
  std::uint32_t EstimatedServerTick() const;
  // How early this client's latest input reached the server before its tick began (negative: late).
  std::int32_t InputLeadUs() const { return inputLeadUs_; }
  // The clock to send input by: the input of tick t goes out when it reaches t's start. It is the
  // server's clock estimate shifted by an offset that the server's measured input lead steers, so that
  // input arrives INPUT_LEAD_TARGET_US before its tick starts whatever the round-trip estimate's error.
  static constexpr std::int64_t INPUT_LEAD_TARGET_US = 1000;
  std::int64_t SendClockUs() const;
  std::int64_t SendOffsetUs() const { return sendOffsetUs_; }
  // Delivery statistics: ticks waiting for an earlier one, and how often a gap was asked for again.
  std::size_t BufferedTicks() const { return early_.size(); }
  std::uint64_t ResendRequests() const { return resendRequests_; }

 private:
  using WaitingTicks = std::map<std::uint32_t, ConfirmedTickMsg>;
  friend class Client;
  explicit InputRelay(Client& client) : client_(client) {}
  // Encodes into the send buffer and sends it; false when the record breaks a bound or ENet refuses.
  template <typename T, typename... Extra>
  bool Send(MessageType type, T& message, std::uint8_t channel, bool reliable, Extra... extra);
  WaitingTicks::node_type TakeSpareTick();
  // Makes the buffers a running session needs (inputs in flight, a few waiting ticks) before it runs.
  void MakeSpareBuffers();
  // Keeps the buffers of the unconfirmed inputs that `drop` selects for later inputs, and drops them.
  template <typename Drop>
  void DropUnconfirmed(Drop drop);
  void Handle(MessageType type, std::span<const std::uint8_t> bytes, bool& malformed);
  // Takes one encoded confirmed tick from a bundle, a resend or the catch-up; false when malformed.
  bool Accept(std::span<const std::uint8_t> packet);
  void DeliverInOrder();
  // Asks again for a gap that the redundancy did not fill. Called from Client::Service().
  void Update(std::int64_t nowUs);
  void Reset();

  Client& client_;
  InputRelayListener* listener_ = nullptr;
  bool running_ = false;
  SessionInfo info_;
  std::uint32_t nextExpected_ = 0;  // the next confirmed tick to hand to the listener
  bool awaitingSnapshot_ = false;   // a late joiner buffers ticks until its snapshot says where to begin
  // Confirmed ticks waiting for delivery in order (usually just the one that arrived). Their map nodes,
  // and the buffers of the records in them, are reused: a running session allocates nothing for them.
  WaitingTicks early_;
  std::vector<WaitingTicks::node_type> spareTicks_;
  ConfirmedTick delivered_;      // handed to the listener; lent the lists of the record delivered
  std::int64_t gapSinceUs_ = 0;  // when the current gap was first seen (0: none)
  std::int64_t lastResendUs_ = 0;
  std::uint64_t resendRequests_ = 0;
  // The input message sent next: its inputs are the consecutive ticks after the last confirmed one.
  InputMsg outgoing_;
  std::vector<Bytes> spareInputs_;  // buffers of inputs that were confirmed, for the next ones
  Bytes sendBuffer_;                // every message is encoded here before ENet copies it
  std::int64_t syncLocalUs_ = 0;
  std::int64_t syncServerUs_ = 0;
  std::int32_t inputLeadUs_ = 0;
  std::int64_t sendOffsetUs_ = 0;  // added to the server clock estimate for sending
};

}  // namespace relay
