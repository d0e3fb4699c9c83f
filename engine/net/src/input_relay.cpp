/*
 * Runs the client's end of a tick-based session: it sends local input with repeats and turns
 * confirmed ticks that arrive lost, doubled or out of order into a gapless ascending stream for
 * the listener. Handle takes the packets; Accept files ticks in early_, and DeliverInOrder passes
 * on those that continue from nextExpected_. Update must be called regularly, as it notices a
 * lasting gap and asks for the ticks again. A late joiner only collects ticks until its snapshot
 * says where to begin. Input buffers and map nodes circulate through spare pools to avoid
 * allocations during play.
 */
#include "engine/net/input_relay.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/net/client.h"
#include "engine/net/detail/enet_support.h"

namespace relay {

// Messages share one buffer, so each call overwrites the last one's bytes. Nothing is sent when
// encoding fails.
template <typename T, typename... Extra>
bool InputRelay::Send(MessageType type, T& message, std::uint8_t channel, bool reliable, Extra... extra) {
  return EncodeInto(sendBuffer_, type, message, extra...) && client_.SendRaw(channel, sendBuffer_, reliable);
}

template <typename Drop>
void InputRelay::DropUnconfirmed(Drop drop) {
  // The predicate runs twice per input, and by the second pass the data has been moved out. It
  // must therefore give the same answer both times and not look at Data.
  for (TickInput& input : outgoing_.Inputs)
    if (drop(input)) spareInputs_.push_back(std::move(input.Data));
  std::erase_if(outgoing_.Inputs, drop);
}

namespace {
// A map node of its own, not in any map.
template <typename Map>
typename Map::node_type NewNode() {
  Map made;
  // A node handle can only come out of a map, hence the throwaway one. Key 0 is a placeholder that
  // Accept replaces.
  made.try_emplace(0);
  return made.extract(made.begin());
}
}  // namespace

InputRelay::WaitingTicks::node_type InputRelay::TakeSpareTick() {
  // An empty pool costs an allocation, not a failure. A recycled node may still carry its previous
  // tick's key and contents.
  if (spareTicks_.empty()) return NewNode<WaitingTicks>();
  WaitingTicks::node_type node = std::move(spareTicks_.back());
  spareTicks_.pop_back();
  return node;
}

// Tops the pools up to a fixed total, counting what is in use, so repeated sessions do not make
// them grow. Needs info_ filled in first, because PlayerCount sizes the nodes.
void InputRelay::MakeSpareBuffers() {
  // Every input in flight (at most the redundancy, one more while a message is built) has a buffer.
  constexpr std::size_t IN_FLIGHT = MAX_INPUT_REDUNDANCY + 1;
  outgoing_.Inputs.reserve(IN_FLIGHT);
  spareInputs_.reserve(IN_FLIGHT);
  while (spareInputs_.size() + outgoing_.Inputs.size() < IN_FLIGHT) {
    Bytes& buffer = spareInputs_.emplace_back();
    buffer.reserve(MAX_INPUT_BYTES);
  }
  // A bundle's ticks after a lost bundle or two wait together; a longer gap may add more.
  constexpr std::size_t WAITING = 3 * TICK_REDUNDANCY;
  spareTicks_.reserve(WAITING);
  while (spareTicks_.size() + early_.size() < WAITING) {
    WaitingTicks::node_type node = NewNode<WaitingTicks>();
    node.mapped().Inputs.resize(info_.PlayerCount);
    for (Bytes& input : node.mapped().Inputs)
      input.reserve(MAX_INPUT_BYTES);
    spareTicks_.push_back(std::move(node));
  }
}

void InputRelay::Reset() {
  running_ = false;
  info_ = SessionInfo{};
  nextExpected_ = 0;
  awaitingSnapshot_ = false;
  early_.clear();
  gapSinceUs_ = 0;
  lastResendUs_ = 0;
  DropUnconfirmed([](const TickInput&) { return true; });
  // Zero means that no clock is known yet; the estimates below then return 0.
  syncLocalUs_ = 0;
  syncServerUs_ = 0;
  inputLeadUs_ = 0;
  sendOffsetUs_ = 0;
}

// Only asks for a session: running_ stays false until the server answers with SessionStarted.
bool InputRelay::StartSession(const SessionParams& params) {
  if (!client_.InRoom()) return false;
  StartSessionMsg m{params.Config,         params.PlayerCount, params.TickRate, params.ChecksumInterval,
                    params.StartTimeoutMs, params.ResumeTick,  params.Spectate};
  Bytes scratch;
  WriteStream check(scratch);
  auto copy = m;
  // The server refuses out-of-range parameters as malformed; refuse them here with a clear answer.
  if (!Serialize(check, copy) || m.PlayerCount < 1 || m.PlayerCount > MAX_SLOTS ||
      m.TickRate < MIN_TICK_RATE || m.TickRate > MAX_TICK_RATE || m.StartTimeoutMs < 100 ||
      m.StartTimeoutMs > 120000)
    return false;
  // Comes after the checks, so a refused call leaves a running session untouched.
  Reset();
  return Send(MessageType::StartSession, m, CHANNEL_CONTROL, true);
}

bool InputRelay::SendInput(std::uint32_t tick, std::span<const std::uint8_t> input, bool repeatable) {
  if (!running_ || info_.Spectator || input.size() > MAX_INPUT_BYTES) return false;
  // A confirmed tick is final, so input for it is pointless. While a snapshot is awaited
  // nextExpected_ has no meaning yet and the test is skipped.
  if (!awaitingSnapshot_ && tick < nextExpected_) return false;
  std::vector<TickInput>& pending = outgoing_.Inputs;
  // The list must hold consecutive ticks; a jump or a repeated tick starts it afresh with this
  // input alone.
  if (!pending.empty() && tick != pending.back().Tick + 1)
    DropUnconfirmed([](const TickInput&) { return true; });
  pending.reserve(MAX_INPUT_REDUNDANCY + 1);
  TickInput& added = pending.emplace_back();
  if (!spareInputs_.empty()) {
    added.Data = std::move(spareInputs_.back());
    spareInputs_.pop_back();
  }
  added.Tick = tick;
  added.Repeatable = repeatable;
  added.Data.assign(input.begin(), input.end());
  // Redundancy: every message repeats the unconfirmed ticks before it, up to the bound.
  if (pending.size() > MAX_INPUT_REDUNDANCY) {
    // With a bound of 4 and newest tick 10, the oldest kept is 10 - 3 = 7, leaving 7 to 10.
    const std::uint32_t oldestKept = pending.back().Tick - (MAX_INPUT_REDUNDANCY - 1);
    DropUnconfirmed([oldestKept](const TickInput& in) { return in.Tick < oldestKept; });
  }
  outgoing_.Slot = info_.LocalSlot;
  return Send(MessageType::Input, outgoing_, CHANNEL_UNRELIABLE, false);
}

bool InputRelay::SendCommand(std::span<const std::uint8_t> command) {
  if (!running_ || info_.Spectator || command.size() > MAX_COMMAND_BYTES) return false;
  BlobMsg m{Bytes(command.begin(), command.end())};
  // Reliable, because unlike input no later message repeats a command.
  return Send(MessageType::Command, m, CHANNEL_TICKS, true, MAX_COMMAND_BYTES);
}

bool InputRelay::SendPlayerData(std::span<const std::uint8_t> data) {
  if (!running_ || info_.Spectator || data.size() > MAX_PLAYER_DATA_BYTES) return false;
  BlobMsg m{Bytes(data.begin(), data.end())};
  return Send(MessageType::PlayerData, m, CHANNEL_TICKS, true, MAX_PLAYER_DATA_BYTES);
}

bool InputRelay::SendChecksum(std::uint32_t tick, std::uint64_t checksum) {
  // Spectators pass here, but the server ignores checksums from anyone without a slot.
  if (!running_) return false;
  ChecksumMsg m{tick, checksum};
  return Send(MessageType::Checksum, m, CHANNEL_TICKS, true);
}

bool InputRelay::ServeSnapshot(std::uint32_t requestId, std::uint32_t tick,
                               std::span<const std::uint8_t> frame) {
  if (!running_ || frame.size() > MAX_SNAPSHOT_BYTES) return false;
  // The request id is echoed so that the server can match the frame to the joiner waiting for it.
  // The frame must include the given tick, as the joiner continues with the one after.
  SnapshotReplyMsg m{requestId, tick, Bytes(frame.begin(), frame.end())};
  return Send(MessageType::SnapshotReply, m, CHANNEL_TICKS, true);
}

std::int64_t InputRelay::EstimatedServerTimeUs() const {
  if (syncLocalUs_ == 0) return 0;
  // Between syncs the estimate advances with the local clock.
  return syncServerUs_ + (detail::NowUs() - syncLocalUs_);
}

std::int64_t InputRelay::SendClockUs() const {
  if (syncLocalUs_ == 0) return 0;
  // A positive offset runs this clock ahead of the server's, so input goes out sooner.
  return EstimatedServerTimeUs() + sendOffsetUs_;
}

std::uint32_t InputRelay::EstimatedServerTick() const {
  if (syncLocalUs_ == 0 || info_.TickRate == 0) return 0;
  // At 60 ticks a second, 500'000 us gives tick 30; fractions round down.
  return static_cast<std::uint32_t>(EstimatedServerTimeUs() * info_.TickRate / 1'000'000);
}

// Returns false only for malformed packets; a well-formed tick that is not kept still counts as
// good. Decoding straight into a spare node lets the tick enter the map without a copy.
bool InputRelay::Accept(std::span<const std::uint8_t> packet) {
  if (PeekType(packet) != MessageType::ConfirmedTick) return false;
  WaitingTicks::node_type node = TakeSpareTick();
  ConfirmedTickMsg& m = node.mapped();
  const bool decoded = Decode(packet, m);
  const bool wellFormed = decoded && (!running_ || m.Inputs.size() == info_.PlayerCount);
  // Left over from an earlier session, a repeat of a delivered tick (expected), or a tick absurdly far
  // ahead: not kept.
  const bool kept =
      wellFormed && running_ &&
      !(awaitingSnapshot_ ? early_.size() >= 4096 : m.Tick < nextExpected_ || m.Tick - nextExpected_ > 4096);
  if (!kept) {
    spareTicks_.push_back(std::move(node));
    return wellFormed;
  }
  // The key can be changed only while the node is outside a map.
  node.key() = m.Tick;
  auto inserted = early_.insert(std::move(node));
  // On a duplicate the first copy stays, and the refused node returns to the pool.
  if (!inserted.inserted) spareTicks_.push_back(std::move(inserted.node));
  return true;
}

void InputRelay::DeliverInOrder() {
  if (awaitingSnapshot_) return;
  // running_ is tested every round because the listener may call StartSession, which resets
  // everything including early_. The node is taken out beforehand so that this cannot destroy the
  // tick being delivered.
  while (!early_.empty() && early_.begin()->first == nextExpected_ && running_) {
    WaitingTicks::node_type node = early_.extract(early_.begin());
    ConfirmedTickMsg& m = node.mapped();
    // Raised before the listener runs, so that input it sends for this tick is already refused.
    ++nextExpected_;
    DropUnconfirmed([&](const TickInput& in) { return in.Tick <= m.Tick; });
    if (listener_ != nullptr) {
      delivered_.Tick = m.Tick;
      delivered_.ReceivedMask = m.ReceivedMask;
      delivered_.ActiveMask = m.ActiveMask;
      // The vectors are lent to delivered_ and swapped back after the call, which avoids copies
      // and returns their capacity to the pool. The listener can rely on the contents only during
      // the call.
      std::swap(delivered_.Inputs, m.Inputs);
      std::swap(delivered_.Commands, m.Commands);
      std::swap(delivered_.PlayerData, m.PlayerData);
      listener_->OnTickConfirmed(delivered_);
      std::swap(delivered_.Inputs, m.Inputs);
      std::swap(delivered_.Commands, m.Commands);
      std::swap(delivered_.PlayerData, m.PlayerData);
    }
    spareTicks_.push_back(std::move(node));
  }
  // Drop what a delivery made stale (a late joiner's buffer from before its snapshot).
  early_.erase(early_.begin(), early_.lower_bound(nextExpected_));
  if (early_.empty()) gapSinceUs_ = 0;
}

void InputRelay::Update(std::int64_t nowUs) {
  // After DeliverInOrder, a tick still waiting proves that an earlier one is absent. A stream that
  // stops altogether leaves no such sign.
  if (!running_ || awaitingSnapshot_ || early_.empty()) return;
  if (gapSinceUs_ == 0) {
    gapSinceUs_ = nowUs;
    return;
  }
  // The next bundles repeat a lost tick within a few tick periods; past that, ask, and again while the
  // gap lasts. Unreliable both ways, so that no retransmission back-off can hold the stream up.
  if (nowUs - gapSinceUs_ < 50'000 || nowUs - lastResendUs_ < 100'000) return;
  lastResendUs_ = nowUs;
  ++resendRequests_;
  // With tick 100 expected and 103 waiting, this asks for 3 ticks from 100. A longer gap than the
  // bound is fetched over several requests.
  const std::uint32_t missing = early_.begin()->first - nextExpected_;
  ResendTicksMsg m{nextExpected_,
                   static_cast<std::uint16_t>(std::clamp<std::uint32_t>(missing, 1, MAX_RESEND_TICKS))};
  Send(MessageType::ResendTicks, m, CHANNEL_UNRELIABLE, false);
}

void InputRelay::Handle(MessageType type, std::span<const std::uint8_t> bytes, bool& malformed) {
  // Assumed until a branch has decoded its message, so unknown types and early returns report
  // malformed.
  malformed = true;
  switch (type) {
    case MessageType::SessionStarted: {
      SessionStartedMsg m;
      if (!Decode(bytes, m) || (!m.Spectator && m.Slot >= m.PlayerCount)) return;
      // Must precede the assignments below, since it clears them all.
      Reset();
      running_ = true;
      info_ = SessionInfo{m.Spectator ? std::uint8_t{0} : m.Slot,
                          m.PlayerCount,
                          m.TickRate,
                          m.ChecksumInterval,
                          m.LateJoin,
                          std::move(m.Config),
                          m.Spectator};
      awaitingSnapshot_ = m.LateJoin;
      MakeSpareBuffers();
      if (!m.LateJoin) {
        // Tick 0 began on the server half a round trip ago.
        syncLocalUs_ = detail::NowUs();
        // Milliseconds times 500 is half the round trip in microseconds: 40 ms gives 20'000.
        syncServerUs_ = static_cast<std::int64_t>(client_.RoundTripMs()) * 500;
      }
      malformed = false;
      // Called once the state is complete, so the listener can already send input from inside the
      // callback.
      if (listener_ != nullptr) listener_->OnSessionStarted(info_);
      return;
    }
    case MessageType::SessionStartTimedOut: {
      EmptyMsg m;
      if (!Decode(bytes, m)) return;
      malformed = false;
      if (listener_ != nullptr) listener_->OnSessionStartTimedOut();
      return;
    }
    case MessageType::ConfirmedTick: {
      malformed = !Accept(bytes);
      if (!malformed) DeliverInOrder();
      return;
    }
    case MessageType::TickBundle: {
      TickBundleView m;
      if (!Decode(bytes, m)) return;
      // All ticks are filed before any is delivered, so older repeats in the bundle can close a
      // gap first.
      for (std::size_t i = 0; i < m.Count; ++i)
        if (!Accept(m.Ticks[i])) return;
      malformed = false;
      DeliverInOrder();
      return;
    }
    case MessageType::SnapshotRequest: {
      SnapshotRequestMsg m;
      if (!Decode(bytes, m)) return;
      malformed = false;
      if (running_ && listener_ != nullptr) listener_->OnSnapshotRequested(m.RequestId);
      return;
    }
    case MessageType::Snapshot: {
      SnapshotMsg m;
      if (!Decode(bytes, m)) return;
      malformed = false;
      if (!running_ || !awaitingSnapshot_) return;
      awaitingSnapshot_ = false;
      // The frame already contains its own tick: a snapshot of tick 99 continues at 100, and
      // NO_TICK means the initial frame, continuing at 0.
      nextExpected_ = m.Tick == NO_TICK ? 0 : m.Tick + 1;
      early_.erase(early_.begin(), early_.lower_bound(nextExpected_));
      // The listener must load the frame before the ticks that build on it are delivered.
      if (listener_ != nullptr) listener_->OnSnapshot(m.Tick, m.Data);
      DeliverInOrder();
      return;
    }
    case MessageType::Desync: {
      DesyncMsg m;
      if (!Decode(bytes, m)) return;
      malformed = false;
      spdlog::warn("relay: the server reports a desync at tick {} (slots mask {:#x})", m.Tick, m.SlotMask);
      if (listener_ != nullptr) listener_->OnDesync(m.Tick, m.SlotMask);
      return;
    }
    case MessageType::TimeSync: {
      TimeSyncMsg m;
      if (!Decode(bytes, m)) return;
      malformed = false;
      syncLocalUs_ = detail::NowUs();
      syncServerUs_ =
          static_cast<std::int64_t>(m.SessionTimeUs) + static_cast<std::int64_t>(client_.RoundTripMs()) * 500;
      inputLeadUs_ = m.InputLeadUs;
      // Input that arrives earlier than aimed goes out later, and late input sooner. Half the error per
      // sync: the lead the server reports is already an average over the last inputs. Bounded to a few
      // periods, so that a wild report cannot throw the clock far.
      if (info_.TickRate != 0 && m.InputLeadUs != 0) {
        const std::int64_t period = 1'000'000 / info_.TickRate;
        // Were the target 20'000 us, a reported lead of 30'000 would move the offset by -5'000. At
        // 60 ticks a second the period is 16'666 us, so the offset stays within 66'664 either way.
        sendOffsetUs_ += (INPUT_LEAD_TARGET_US - static_cast<std::int64_t>(m.InputLeadUs)) / 2;
        sendOffsetUs_ = std::clamp<std::int64_t>(sendOffsetUs_, -4 * period, 4 * period);
      }
      return;
    }
    case MessageType::InputRefused:
    case MessageType::SessionEnded: {
      CodeMsg m;
      if (!Decode(bytes, m)) return;
      malformed = false;
      if (type == MessageType::InputRefused) {
        spdlog::warn("relay: input refused: {}", m.Message);
        if (listener_ != nullptr) listener_->OnInputRefused(m.Code, m.Message);
      } else {
        spdlog::warn("relay: session ended by the server: {} ({})", m.Message, ReturnCodeName(m.Code));
        // Cleared before the callback, so that sends made from it are refused.
        running_ = false;
        if (listener_ != nullptr) listener_->OnSessionEnded(m.Code, m.Message);
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace relay
