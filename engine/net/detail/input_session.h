// The input relay of one room: the server-side plugin that runs the room's tick clock.
//
// Tick T begins at start + T * period and is due one period later. It is confirmed as soon as it has
// begun and every live slot's input is in, and at its deadline in any case; a slot without input then
// gets its last repeatable input. Confirmed ticks go to every live member and into a short history
// from which late joiners catch up after a snapshot.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/net/detail/tick_history.h"
#include "engine/net/metrics.h"
#include "engine/net/protocol.h"

namespace relay::detail {

// Where the session sends its messages; the room implements it over ENet.
class SessionSink {
 public:
  virtual ~SessionSink() = default;
  virtual void SendTo(std::int32_t actor, std::uint8_t channel, std::span<const std::uint8_t> bytes,
                      bool reliable) = 0;
  // One packet shared by all the given actors.
  virtual void SendShared(std::span<const std::int32_t> actors, std::uint8_t channel,
                          std::span<const std::uint8_t> bytes, bool reliable = true) = 0;
};

class InputSession {
 public:
  static constexpr std::uint32_t INPUT_WINDOW = 128;  // ticks ahead of the next confirm that are accepted
  // Confirmed ticks kept for catching up: longer than the server's default silence limit and rejoin
  // window together, so that a member that went silent and rejoins at the end of its window still finds
  // every tick after its own last verified frame (about a megabyte for a room of 20).
  static constexpr std::int64_t HISTORY_US = 95'000'000;
  static constexpr std::int64_t SNAPSHOT_TIMEOUT_US = 3'000'000;
  static constexpr std::uint32_t TIME_SYNC_EVERY_TICKS = 10;
  static constexpr std::size_t MAX_QUEUED_COMMANDS = 64;    // per slot
  static constexpr std::size_t MAX_QUEUED_PLAYER_DATA = 4;  // per slot
  static constexpr std::size_t MAX_COMMANDS_PER_SLOT_TICK = 4;
  static constexpr std::uint32_t MAX_RESEND_BURST = 32;  // ticks sent again for one request

  InputSession(SessionSink& sink, ServerMetrics& metrics, std::string roomName);
  ~InputSession();

  // A member asks to start the session, or to join it once it runs. `members` are the room's active actors.
  void RequestStart(std::int32_t actor, const StartSessionMsg& request,
                    const std::vector<std::int32_t>& members, std::int64_t nowUs);
  // The member disconnected or left; its slot stays reserved while `keepSlot` (an inactive player).
  void MemberGone(std::int32_t actor, bool keepSlot, std::int64_t nowUs);
  void OnInput(std::int32_t actor, const InputView& message, std::int64_t nowUs);
  void OnCommand(std::int32_t actor, Bytes data);
  void OnPlayerData(std::int32_t actor, Bytes data);
  void OnChecksum(std::int32_t actor, const ChecksumMsg& message);
  void OnSnapshotReply(std::int32_t actor, SnapshotReplyMsg message, std::int64_t nowUs);
  // A member lost confirmed ticks beyond what the redundancy covered: send them again.
  void OnResend(std::int32_t actor, const ResendTicksMsg& message);

  // Confirms due ticks and handles time-outs.
  void Advance(std::int64_t nowUs);
  // The earliest time at which Advance has something to do.
  std::int64_t NextWakeUs() const;

  bool Running() const { return running_; }
  bool Pending() const { return pendingSince_ >= 0; }
  std::uint32_t NextTick() const { return nextTick_; }
  std::optional<std::uint8_t> SlotOf(std::int32_t actor) const;

 private:
  // The latest INPUT_WINDOW confirmed ticks filled in for a slot (for late-input counting), ascending.
  class SubstitutedTicks {
   public:
    // `tick` is above every tick held; the oldest goes when the window is full.
    void Add(std::uint32_t tick);
    // Whether `tick` was held; it is not any more.
    bool Remove(std::uint32_t tick);

   private:
    std::uint32_t& At(std::size_t i) { return ticks_[(first_ + i) % INPUT_WINDOW]; }
    std::array<std::uint32_t, INPUT_WINDOW> ticks_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
  };
  struct StoredInput {
    std::uint32_t Tick = NO_TICK;
    bool Repeatable = false;
    Bytes Data;
  };
  struct Slot {
    std::int32_t Actor = 0;  // 0: free
    bool Connected = false;
    bool Live = false;  // receives confirmed ticks (a late joiner is not live until it has its snapshot)
    std::array<StoredInput, INPUT_WINDOW> Inputs{};
    Bytes LastRepeatable;
    std::deque<Bytes> Commands;
    std::deque<Bytes> PlayerData;
    std::int64_t LeadUs = 0;
    bool HasLead = false;
    SubstitutedTicks Substituted;
    std::int64_t LastRefusalNoticeUs = -1;
  };
  struct Spectator {
    std::int32_t Actor = 0;
    bool Live = false;  // receives confirmed ticks (after its snapshot when it came to a running session)
  };
  struct SnapshotWait {
    std::uint32_t RequestId = 0;
    std::int32_t Provider = 0;
    std::int64_t AskedUs = 0;
    std::set<std::int32_t> Tried;
  };

  void Begin(std::int64_t nowUs);
  void AdmitLateJoiner(std::int32_t actor, std::uint32_t resumeTick, std::int64_t nowUs);
  void AdmitSpectator(std::int32_t actor, std::int64_t nowUs);
  void SendStarted(std::int32_t actor, std::uint8_t slot, bool lateJoin, bool spectator);
  // The member waiting for or holding confirmed ticks: a connected slot's player or a spectator.
  bool* LiveFlagOf(std::int32_t actor);
  void AskForSnapshot(std::int32_t joiner, std::int64_t nowUs);
  void DeliverCatchUp(std::int32_t joiner, std::uint32_t snapshotTick, Bytes data);
  void ConfirmTick(std::int64_t nowUs);
  void CompareChecksums(bool force);
  void SendTimeSync(std::int64_t nowUs);
  void Refuse(std::int32_t actor, std::int32_t code, const std::string& text, std::int64_t nowUs);
  void EndFor(std::int32_t actor, std::int32_t code, const std::string& text);
  // The connected, live members (refilled on every call).
  const std::vector<std::int32_t>& LiveActors();
  Slot* FindSlot(std::int32_t actor);
  Spectator* FindSpectator(std::int32_t actor);
  std::int64_t TickStartUs(std::uint32_t tick) const {
    return startUs_ + static_cast<std::int64_t>(tick) * periodUs_;
  }

  SessionSink& sink_;
  ServerMetrics& metrics_;
  std::string room_;
  StartSessionMsg params_;
  std::int64_t periodUs_ = 0;
  bool running_ = false;
  std::int64_t startUs_ = 0;
  std::uint32_t nextTick_ = 0;
  // Pending start.
  std::int64_t pendingSince_ = -1;
  std::set<std::int32_t> expected_;
  std::set<std::int32_t> ready_;
  std::set<std::int32_t> waitingSpectators_;  // asked to watch before the start
  // Running.
  std::vector<Slot> slots_;
  std::vector<Spectator> spectators_;
  TickHistory history_;  // confirmed ticks [history_.Start(), nextTick_)
  std::size_t historyLimit_ = 0;
  std::map<std::int32_t, SnapshotWait> snapshotWaits_;  // by joiner
  std::uint32_t nextRequestId_ = 1;
  // Checksums waiting for comparison, by ascending tick; the slots that sent one are a mask.
  struct ChecksumRound {
    std::uint32_t Tick = 0;
    std::uint32_t Slots = 0;
    std::array<std::uint64_t, MAX_SLOTS> Values{};
  };
  std::vector<ChecksumRound> checksums_;
  // Scratch reused from tick to tick, so that a running session allocates nothing.
  ConfirmedTickMsg confirmed_;
  Bytes tickPacket_;
  Bytes outPacket_;
  std::vector<std::int32_t> liveActors_;
};

}  // namespace relay::detail
