/*
 * Runs the server's end of one room's session: it gathers each player's inputs, settles every tick
 * once and sends the result to the live members. RequestStart collects willing members until Begin
 * hands out slots; afterwards Advance, called with the current time and scheduled through
 * NextWakeUs, confirms ticks as they fall due. nextTick_ separates the settled past, kept as
 * encoded packets in history_, from the open ticks in each slot's Inputs ring. Late joiners and
 * spectators become live only after a snapshot or the history has brought them up to date. Packets
 * leave through sink_.
 */
#include "engine/net/detail/input_session.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/net/log_fields.h"
#include "engine/net/return_codes.h"

namespace relay::detail {

InputSession::InputSession(SessionSink& sink, ServerMetrics& metrics, std::string roomName)
    : sink_(sink), metrics_(metrics), room_(std::move(roomName)) {}

InputSession::~InputSession() {
  // Balances the increment in Begin; a session that never began was not counted.
  if (running_) metrics_.Sessions.fetch_sub(1, std::memory_order_relaxed);
}

std::optional<std::uint8_t> InputSession::SlotOf(std::int32_t actor) const {
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].Actor == actor) return static_cast<std::uint8_t>(i);
  return std::nullopt;
}

// Also finds the kept slot of a member who is away, so callers that need a present player must
// test Connected. Actor 0 marks a free slot.
InputSession::Slot* InputSession::FindSlot(std::int32_t actor) {
  for (auto& slot : slots_)
    if (slot.Actor == actor) return &slot;
  return nullptr;
}

InputSession::Spectator* InputSession::FindSpectator(std::int32_t actor) {
  for (auto& spectator : spectators_)
    if (spectator.Actor == actor) return &spectator;
  return nullptr;
}

// The pointer leads into slots_ or spectators_ and must not be held across a change to either.
bool* InputSession::LiveFlagOf(std::int32_t actor) {
  if (Slot* slot = FindSlot(actor); slot != nullptr && slot->Connected) return &slot->Live;
  if (Spectator* spectator = FindSpectator(actor)) return &spectator->Live;
  return nullptr;
}

void InputSession::SendStarted(std::int32_t actor, std::uint8_t slot, bool lateJoin, bool spectator) {
  SessionStartedMsg started{slot,     params_.PlayerCount, params_.TickRate, params_.ChecksumInterval,
                            lateJoin, params_.Config,      spectator};
  // Travels reliably on the same channel as the snapshot and the catch-up ticks, so it arrives
  // before them.
  sink_.SendTo(actor, CHANNEL_TICKS, Encode(MessageType::SessionStarted, started), true);
}

// Ticks must be added in ascending order, since Remove searches by halves. When full, the oldest
// is forgotten: with room for 4 and 5, 6, 7, 8 held, adding 9 leaves 6 to 9.
void InputSession::SubstitutedTicks::Add(std::uint32_t tick) {
  if (count_ == INPUT_WINDOW) {
    first_ = (first_ + 1) % INPUT_WINDOW;
    --count_;
  }
  ++count_;
  At(count_ - 1) = tick;
}

// Finds the first entry not below the tick, then closes the hole: removing 6 from 5, 6, 9 moves 9
// to index 1. A second call for the same tick returns false, so repeated late input is counted
// once.
bool InputSession::SubstitutedTicks::Remove(std::uint32_t tick) {
  std::size_t low = 0;
  std::size_t high = count_;
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    if (At(middle) < tick) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == count_ || At(low) != tick) return false;
  for (std::size_t i = low; i + 1 < count_; ++i)
    At(i) = At(i + 1);
  --count_;
  return true;
}

// The result is one reused vector, valid until the next call.
const std::vector<std::int32_t>& InputSession::LiveActors() {
  liveActors_.clear();
  for (const auto& slot : slots_)
    if (slot.Actor != 0 && slot.Connected && slot.Live) liveActors_.push_back(slot.Actor);
  for (const auto& spectator : spectators_)
    if (spectator.Live) liveActors_.push_back(spectator.Actor);
  return liveActors_;
}

// Only sends the notice; releasing the slot or the spectator entry is up to the caller.
void InputSession::EndFor(std::int32_t actor, std::int32_t code, const std::string& text) {
  CodeMsg message{code, text};
  sink_.SendTo(actor, CHANNEL_CONTROL, Encode(MessageType::SessionEnded, message), true);
}

void InputSession::Refuse(std::int32_t actor, std::int32_t code, const std::string& text,
                          std::int64_t nowUs) {
  metrics_.RefusedInputs.fetch_add(1, std::memory_order_relaxed);
  Slot* slot = FindSlot(actor);
  // One notice a second is enough to tell a buggy client; the rest are only counted.
  if (slot != nullptr) {
    // A negative time means that no notice has been sent yet.
    if (slot->LastRefusalNoticeUs >= 0 && nowUs - slot->LastRefusalNoticeUs < 1'000'000) return;
    slot->LastRefusalNoticeUs = nowUs;
  }
  CodeMsg message{code, text};
  sink_.SendTo(actor, CHANNEL_CONTROL, Encode(MessageType::InputRefused, message), true);
}

void InputSession::RequestStart(std::int32_t actor, const StartSessionMsg& request,
                                const std::vector<std::int32_t>& members, std::int64_t nowUs) {
  if (request.Spectate) {
    if (running_) {
      AdmitSpectator(actor, nowUs);
      return;
    }
    // A spectator neither holds up the start nor takes a slot; it watches from the first tick.
    waitingSpectators_.insert(actor);
    expected_.erase(actor);
    ready_.erase(actor);
    // Taking a spectator out of expected_ may complete the set, so the start is checked here too.
    // With 1 and 2 ready and 3 still expected, a request by 3 to watch begins the session.
    if (pendingSince_ >= 0 && !ready_.empty() &&
        std::includes(ready_.begin(), ready_.end(), expected_.begin(), expected_.end()))
      Begin(nowUs);
    return;
  }
  if (running_) {
    AdmitLateJoiner(actor, request.ResumeTick, nowUs);
    return;
  }
  // A negative pendingSince_ means that no start is under way.
  if (pendingSince_ < 0) {
    // The first request fixes the parameters and who is expected: players who join later are late joiners.
    params_ = request;
    // Whole microseconds, rounded down: 60 ticks a second gives 16'666. The rate must not be zero
    // here.
    periodUs_ = 1'000'000 / static_cast<std::int64_t>(request.TickRate);
    pendingSince_ = nowUs;
    expected_ = std::set<std::int32_t>(members.begin(), members.end());
    for (const std::int32_t spectator : waitingSpectators_)
      expected_.erase(spectator);
    ready_.clear();
    LogWith({.Room = room_, .Peer = -1, .Code = {}}, spdlog::level::info,
            "room '{}': session requested by actor {} ({} slots, {} ticks/s), waiting for {} member(s)",
            room_, actor, request.PlayerCount, request.TickRate, expected_.size());
  } else if (request.Config != params_.Config || request.PlayerCount != params_.PlayerCount ||
             request.TickRate != params_.TickRate) {
    LogWith({.Room = room_, .Peer = -1, .Code = {}}, spdlog::level::warn,
            "room '{}': actor {} asked to start with other parameters; the first request's are kept", room_,
            actor);
  }
  // A member who was not in the original list is added to both sets, so it takes part without
  // holding anyone up.
  expected_.insert(actor);
  ready_.insert(actor);
  if (std::includes(ready_.begin(), ready_.end(), expected_.begin(), expected_.end())) Begin(nowUs);
}

void InputSession::Begin(std::int64_t nowUs) {
  slots_.assign(params_.PlayerCount, Slot{});
  std::size_t next = 0;
  // Slots go out in ascending actor order: with actors 4, 7 and 9 and two slots, 4 gets slot 0, 7
  // gets slot 1 and 9 is turned away. Slots left over keep actor 0 and stay open to late joiners.
  for (const std::int32_t actor : ready_) {
    if (next >= slots_.size()) {
      EndFor(actor, ReturnCode::SESSION_FULL, "the session has no free slot");
      continue;
    }
    slots_[next].Actor = actor;
    slots_[next].Connected = true;
    slots_[next].Live = true;
    ++next;
  }
  running_ = true;
  // Ends the pending state, so the start timeout no longer applies.
  pendingSince_ = -1;
  startUs_ = nowUs;
  nextTick_ = 0;
  // Counts ticks, not time: were HISTORY_US ten seconds, a period of 16'666 us would give 600 + 1
  // = 601. OnChecksum uses the same limit for its oldest round.
  historyLimit_ = static_cast<std::size_t>(HISTORY_US / periodUs_) + 1;
  // Room for the history of short inputs (the buffer doubles for longer ones), the live members and
  // the checksums of a few intervals: a running session allocates nothing.
  history_.Reset(historyLimit_, 32 + std::size_t{params_.PlayerCount} * 12);
  liveActors_.reserve(slots_.size());
  checksums_.clear();
  checksums_.reserve(16);
  metrics_.Sessions.fetch_add(1, std::memory_order_relaxed);
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].Actor == 0) continue;
    SendStarted(slots_[i].Actor, static_cast<std::uint8_t>(i), false, false);
  }
  spectators_.clear();
  for (const std::int32_t actor : waitingSpectators_) {
    // Live at once, because no tick has been confirmed that they could have missed.
    spectators_.push_back({actor, true});
    SendStarted(actor, 0, false, true);
  }
  waitingSpectators_.clear();
  LogWith({.Room = room_, .Peer = -1, .Code = {}}, spdlog::level::info,
          "room '{}': session started with {} player(s) in {} slots and {} spectator(s)", room_, next,
          slots_.size(), spectators_.size());
}

void InputSession::AdmitLateJoiner(std::int32_t actor, std::uint32_t resumeTick, std::int64_t nowUs) {
  // A returning member whose slot was kept gets the same one back; others take the first free
  // slot.
  Slot* slot = FindSlot(actor);
  if (slot == nullptr) {
    for (auto& candidate : slots_)
      if (candidate.Actor == 0) {
        // Wiped, so that the previous occupant's inputs, queued commands and timing do not pass to
        // the newcomer.
        candidate = Slot{};
        candidate.Actor = actor;
        slot = &candidate;
        break;
      }
  }
  if (slot == nullptr) {
    EndFor(actor, ReturnCode::SESSION_FULL, "the session has no free slot");
    return;
  }
  slot->Connected = true;
  // Until caught up, the player gets no bundles and Advance does not wait for its input.
  slot->Live = false;
  const auto index = static_cast<std::uint8_t>(slot - slots_.data());
  SendStarted(actor, index, true, false);
  LogWith({.Room = room_, .Peer = -1, .Code = {}}, spdlog::level::info,
          "room '{}': actor {} joins the running session in slot {} at tick {}", room_, actor, index,
          nextTick_);
  // Forgets an earlier attempt: a late answer to it no longer matches, and every provider may be
  // asked again.
  snapshotWaits_.erase(actor);
  // A member coming back with its own verified frame needs nobody else's, as long as the history still
  // holds every confirmed tick after it (a player alone with bots has nobody to ask).
  if (resumeTick != NO_TICK && resumeTick < nextTick_ && resumeTick + 1 >= history_.Start()) {
    DeliverCatchUp(actor, resumeTick, {});
    return;
  }
  AskForSnapshot(actor, nowUs);
}

void InputSession::AdmitSpectator(std::int32_t actor, std::int64_t nowUs) {
  // This includes a player who is away but whose slot is kept.
  if (FindSlot(actor) != nullptr) {
    EndFor(actor, ReturnCode::INVALID_OPERATION, "a player of the session cannot watch it");
    return;
  }
  Spectator* spectator = FindSpectator(actor);
  if (spectator == nullptr) spectator = &spectators_.emplace_back(Spectator{actor, false});
  // A spectator asking again starts over and receives no bundles until the new catch-up is done.
  spectator->Live = false;
  SendStarted(actor, 0, true, true);
  LogWith({.Room = room_, .Peer = -1, .Code = {}}, spdlog::level::info,
          "room '{}': actor {} watches the running session from tick {}", room_, actor, nextTick_);
  snapshotWaits_.erase(actor);
  AskForSnapshot(actor, nowUs);
}

// Serves the first request and every retry. Tried grows with each provider asked, so the retries
// come to an end. The joiner is passed by value, which matters because Advance passes the key of
// an entry that may be erased here.
void InputSession::AskForSnapshot(std::int32_t joiner, std::int64_t nowUs) {
  SnapshotWait& wait = snapshotWaits_[joiner];
  std::int32_t provider = 0;
  for (const auto& slot : slots_)
    if (slot.Actor != 0 && slot.Actor != joiner && slot.Connected && slot.Live &&
        !wait.Tried.contains(slot.Actor)) {
      provider = slot.Actor;
      break;
    }
  if (provider == 0) {
    // This ends the life of the wait reference, which is not used again on this path.
    snapshotWaits_.erase(joiner);
    if (history_.Start() == 0) {
      // The whole match is still in the history: replay it from the initial frame.
      DeliverCatchUp(joiner, NO_TICK, {});
    } else {
      LogWith({.Room = room_, .Peer = -1, .Code = {}}, spdlog::level::warn,
              "room '{}': no member could provide a snapshot for actor {}", room_, joiner);
      EndFor(joiner, ReturnCode::SNAPSHOT_UNAVAILABLE, "no member could provide a frame to start from");
      // The slot keeps its actor, so a later request by the same member finds it again.
      if (Slot* slot = FindSlot(joiner)) slot->Connected = false;
      std::erase_if(spectators_, [joiner](const Spectator& s) { return s.Actor == joiner; });
    }
    return;
  }
  // A new id per request keeps a slow answer to an earlier one from being taken for this one.
  wait.RequestId = nextRequestId_++;
  wait.Provider = provider;
  wait.AskedUs = nowUs;
  wait.Tried.insert(provider);
  SnapshotRequestMsg request{wait.RequestId};
  sink_.SendTo(provider, CHANNEL_TICKS, Encode(MessageType::SnapshotRequest, request), true);
}

void InputSession::OnSnapshotReply(std::int32_t actor, SnapshotReplyMsg message, std::int64_t nowUs) {
  for (auto it = snapshotWaits_.begin(); it != snapshotWaits_.end(); ++it) {
    if (it->second.Provider != actor || it->second.RequestId != message.RequestId) continue;
    const std::int32_t joiner = it->first;
    // The frame must be verified (already confirmed) and recent enough for the history to continue it.
    const bool usable = message.Tick < nextTick_ && message.Tick + 1 >= history_.Start();
    if (!usable) {
      LogWith({.Room = room_, .Peer = -1, .Code = {}}, spdlog::level::warn,
              "room '{}': actor {} sent an unusable snapshot for tick {} (confirmed up to {})", room_, actor,
              message.Tick, nextTick_);
      // May erase the entry the iterator points to, so the loop must not go on.
      AskForSnapshot(joiner, nowUs);
      return;
    }
    // The joiner's id was copied above, as it disappears with the entry.
    snapshotWaits_.erase(it);
    DeliverCatchUp(joiner, message.Tick, std::move(message.Data));
    return;
  }
}

void InputSession::DeliverCatchUp(std::int32_t joiner, std::uint32_t snapshotTick, Bytes data) {
  // Null if the joiner has left or lost its connection in the meantime; the frame is then dropped.
  bool* live = LiveFlagOf(joiner);
  if (live == nullptr) return;
  SnapshotMsg snapshot{snapshotTick, std::move(data)};
  sink_.SendTo(joiner, CHANNEL_TICKS, Encode(MessageType::Snapshot, snapshot), true);
  const std::uint32_t from = snapshotTick == NO_TICK ? 0 : snapshotTick + 1;
  // With a frame of tick 99 and tick 103 next, this sends 100, 101 and 102. No tick is confirmed
  // during the call, so bundles take over at 103 without a gap once the member is live. The lower
  // bound keeps At within the history.
  for (std::uint32_t tick = std::max(from, history_.Start()); tick < nextTick_; ++tick)
    sink_.SendTo(joiner, CHANNEL_TICKS, history_.At(tick), true);
  *live = true;
  LogWith({.Room = room_, .Peer = -1, .Code = {}}, spdlog::level::info,
          "room '{}': actor {} caught up from {} with {} confirmed tick(s)", room_, joiner,
          snapshotTick == NO_TICK ? std::string("the initial frame") : "tick " + std::to_string(snapshotTick),
          nextTick_ - std::max(from, history_.Start()));
}

void InputSession::OnResend(std::int32_t actor, const ResendTicksMsg& message) {
  const bool* live = running_ ? LiveFlagOf(actor) : nullptr;
  if (live == nullptr || !*live) return;
  // Unreliable like the bundles: a reliable resend would queue behind ENet's retransmission back-off.
  // The client asks again while its gap lasts.
  const std::uint32_t from = std::max(message.From, history_.Start());
  // Only confirmed ticks can be sent: a request for 10 ticks from 50 with tick 57 next yields at
  // most 50 to 56. If the range lies wholly before the history, the end falls below the start and
  // nothing is sent.
  const std::uint32_t to =
      std::min<std::uint32_t>({message.From + message.Count, nextTick_, from + MAX_RESEND_BURST});
  for (std::uint32_t tick = from; tick < to; ++tick)
    sink_.SendTo(actor, CHANNEL_UNRELIABLE, history_.At(tick), false);
}

void InputSession::MemberGone(std::int32_t actor, bool keepSlot, std::int64_t nowUs) {
  waitingSpectators_.erase(actor);
  std::erase_if(spectators_, [actor](const Spectator& s) { return s.Actor == actor; });
  if (!running_) {
    expected_.erase(actor);
    ready_.erase(actor);
    // The one who left may have been the last one awaited, so the others can now begin.
    if (pendingSince_ >= 0 && !ready_.empty() &&
        std::includes(ready_.begin(), ready_.end(), expected_.begin(), expected_.end()))
      Begin(nowUs);
    // With nobody ready the request lapses, and the next one sets new parameters.
    if (ready_.empty()) pendingSince_ = -1;
    return;
  }
  snapshotWaits_.erase(actor);
  // The new provider is not asked from this loop, because AskForSnapshot may erase entries of the
  // map being walked.
  for (auto& [joiner, wait] : snapshotWaits_)
    if (wait.Provider == actor)
      wait.AskedUs = -SNAPSHOT_TIMEOUT_US;  // ask another member on the next Advance
  if (Slot* slot = FindSlot(actor)) {
    slot->Connected = false;
    slot->Live = false;
    // A player who is away stands still: its slot is filled with no input until it sends again.
    slot->LastRepeatable.clear();
    // A kept slot still names its actor, which is how AdmitLateJoiner recognises a returning
    // player. Actor 0 frees it for anyone.
    if (!keepSlot) slot->Actor = 0;
  }
}

void InputSession::OnInput(std::int32_t actor, const InputView& message, std::int64_t nowUs) {
  Slot* slot = running_ ? FindSlot(actor) : nullptr;
  if (slot == nullptr || !slot->Connected) {
    Refuse(actor, ReturnCode::NOT_IN_SESSION, "input before the session gave you a slot", nowUs);
    return;
  }
  const auto index = static_cast<std::uint8_t>(slot - slots_.data());
  // The slot comes from the sender's identity; the number in the message only has to agree with
  // it.
  if (message.Slot != index) {
    Refuse(
        actor, ReturnCode::NOT_YOUR_SLOT,
        "input for slot " + std::to_string(message.Slot) + " refused: your slot is " + std::to_string(index),
        nowUs);
    return;
  }
  for (const TickInputView& input : message.List()) {
    if (input.Tick < nextTick_) {
      // The tick is settled and does not change. It counts as late only if a substitute was used
      // for it, and only once.
      if (slot->Substituted.Remove(input.Tick)) metrics_.LateInputs.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    // This bound also protects the ring, where an input a full window ahead would overwrite the
    // entry of nextTick_. The subtraction cannot wrap, as earlier ticks were handled above.
    if (input.Tick - nextTick_ >= INPUT_WINDOW) continue;  // too far ahead: the client's clock is off
    // With a window of 64, ticks 66 and 130 share entry 2, but they are never both open.
    StoredInput& stored = slot->Inputs[input.Tick % INPUT_WINDOW];
    // The first copy wins, so a client cannot replace an input it has already sent.
    if (stored.Tick == input.Tick) continue;  // a redundant copy
    stored.Tick = input.Tick;
    stored.Repeatable = input.Repeatable;
    stored.Data.assign(input.Data.begin(), input.Data.end());
  }
  if (message.Count > 0) {
    // Positive when the newest input arrived before its tick began, negative when after.
    const std::int64_t lead = TickStartUs(message.List().back().Tick) - nowUs;
    // Moves an eighth of the way to each new sample: from 8'000, a sample of 16'000 gives 9'000.
    // The first sample is taken whole, since a climb from zero would misreport the lead for many
    // messages.
    slot->LeadUs = slot->HasLead ? slot->LeadUs + (lead - slot->LeadUs) / 8 : lead;
    slot->HasLead = true;
  }
}

// Commands wait in arrival order until ConfirmTick takes them. When the queue is full the new one
// is refused and counted, but the sender gets no notice.
void InputSession::OnCommand(std::int32_t actor, Bytes data) {
  Slot* slot = running_ ? FindSlot(actor) : nullptr;
  if (slot == nullptr || !slot->Connected || slot->Commands.size() >= MAX_QUEUED_COMMANDS) {
    metrics_.RefusedInputs.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  slot->Commands.push_back(std::move(data));
}

void InputSession::OnPlayerData(std::int32_t actor, Bytes data) {
  Slot* slot = running_ ? FindSlot(actor) : nullptr;
  // Same rules as for commands, but ConfirmTick takes at most one entry per slot and tick.
  if (slot == nullptr || !slot->Connected || slot->PlayerData.size() >= MAX_QUEUED_PLAYER_DATA) {
    metrics_.RefusedInputs.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  slot->PlayerData.push_back(std::move(data));
}

void InputSession::OnChecksum(std::int32_t actor, const ChecksumMsg& message) {
  const auto index = SlotOf(actor);
  if (!running_ || !index || params_.ChecksumInterval == 0) return;
  // Only confirmed ticks on the interval count: with an interval of 30, tick 90 is accepted once
  // nextTick_ is 91 or more.
  if (message.Tick % params_.ChecksumInterval != 0 || message.Tick >= nextTick_) return;
  if (message.Tick + historyLimit_ < nextTick_) return;  // too old to compare
  // The rounds stay sorted by tick, because CompareChecksums works from the front.
  auto round = std::lower_bound(checksums_.begin(), checksums_.end(), message.Tick,
                                [](const ChecksumRound& r, std::uint32_t tick) { return r.Tick < tick; });
  if (round == checksums_.end() || round->Tick != message.Tick)
    round = checksums_.insert(round, ChecksumRound{message.Tick, 0, {}});
  round->Slots |= 1u << *index;
  // A second report from the same slot replaces its first.
  round->Values[*index] = message.Value;
}

// Settles rounds from the oldest on and stops at the first that must still wait, so a complete
// newer round waits behind it.
void InputSession::CompareChecksums(bool force) {
  const std::uint32_t interval = params_.ChecksumInterval;
  while (!checksums_.empty()) {
    const ChecksumRound& round = checksums_.front();
    const std::uint32_t tick = round.Tick;
    bool complete = true;
    for (std::size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].Actor != 0 && slots_[i].Connected && slots_[i].Live && ((round.Slots >> i) & 1u) == 0)
        complete = false;
    // Wait for every live slot, but not past four intervals (a slow or stalled client).
    const bool stale = nextTick_ > tick + 4 * std::max<std::uint32_t>(interval, 30);
    if (!complete && !stale && !force) return;
    // The distinct values in ascending order with how many slots sent each.
    std::array<std::uint64_t, MAX_SLOTS> sorted{};
    std::size_t sent = 0;
    for (std::size_t slot = 0; slot < MAX_SLOTS; ++slot)
      if (((round.Slots >> slot) & 1u) != 0) sorted[sent++] = round.Values[slot];
    std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sent));
    std::size_t distinct = 0;
    std::size_t best = 0;
    std::uint64_t majority = 0;
    bool tie = false;
    // Sorting puts equal values side by side, so each pass takes one group. Checksums 7, 7, 9 give
    // two distinct values with majority 7, and only the slot that sent 9 is flagged. For 7 and 9
    // the groups tie, so neither can be called right and both slots are flagged.
    for (std::size_t i = 0; i < sent;) {
      std::size_t count = 1;
      while (i + count < sent && sorted[i + count] == sorted[i])
        ++count;
      ++distinct;
      if (count > best) {
        best = count;
        majority = sorted[i];
        tie = false;
      } else if (count == best) {
        tie = true;
      }
      i += count;
    }
    if (distinct > 1) {
      DesyncMsg desync{tick, 0};
      for (std::size_t slot = 0; slot < MAX_SLOTS; ++slot)
        if (((round.Slots >> slot) & 1u) != 0 && (tie || round.Values[slot] != majority))
          desync.SlotMask |= 1u << slot;
      metrics_.Desyncs.fetch_add(1, std::memory_order_relaxed);
      LogWith({.Room = room_, .Peer = -1, .Code = {}}, spdlog::level::warn,
              "room '{}': desync at tick {}: slots mask {:#x} disagree ({} distinct checksums)", room_, tick,
              desync.SlotMask, distinct);
      EncodeInto(outPacket_, MessageType::Desync, desync);
      sink_.SendShared(LiveActors(), CHANNEL_TICKS, outPacket_);
    }
    // The round reference ends here, so everything that reads it comes before.
    checksums_.erase(checksums_.begin());
  }
}

void InputSession::ConfirmTick(std::int64_t nowUs) {
  const std::uint32_t tick = nextTick_;
  // One message is reused for all ticks to keep its capacity, so each field must be reset or
  // overwritten below.
  ConfirmedTickMsg& confirmed = confirmed_;
  confirmed.Tick = tick;
  confirmed.ReceivedMask = 0;
  confirmed.ActiveMask = 0;
  confirmed.Inputs.resize(slots_.size());
  confirmed.Commands.clear();
  confirmed.PlayerData.clear();
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& slot = slots_[i];
    const std::uint32_t bit = 1u << i;
    if (slot.Actor != 0 && slot.Connected && slot.Live) confirmed.ActiveMask |= bit;
    StoredInput& stored = slot.Inputs[tick % INPUT_WINDOW];
    if (stored.Tick == tick) {
      // Set only for input that came from the player, so clients can tell it from a substitute.
      confirmed.ReceivedMask |= bit;
      confirmed.Inputs[i] = stored.Data;
      // What an absent player sent ahead is used, but does not stand for its later ticks.
      if (stored.Repeatable && slot.Connected) slot.LastRepeatable = stored.Data;
    } else {
      confirmed.Inputs[i] = slot.LastRepeatable;
      if (slot.Actor != 0 && slot.Connected) slot.Substituted.Add(tick);
    }
    // What exceeds the limits stays queued for later ticks in its order.
    for (std::size_t n = 0; n < MAX_COMMANDS_PER_SLOT_TICK && !slot.Commands.empty() &&
                            confirmed.Commands.size() < MAX_TICK_ENTRIES;
         ++n) {
      confirmed.Commands.push_back({static_cast<std::uint8_t>(i), std::move(slot.Commands.front())});
      slot.Commands.pop_front();
    }
    if (!slot.PlayerData.empty() && confirmed.PlayerData.size() < MAX_TICK_ENTRIES) {
      confirmed.PlayerData.push_back({static_cast<std::uint8_t>(i), std::move(slot.PlayerData.front())});
      slot.PlayerData.pop_front();
    }
  }
  EncodeInto(tickPacket_, MessageType::ConfirmedTick, confirmed);
  // Must come before the bundle is built, since the bundle reads this tick back from the history.
  history_.Add(tickPacket_);
  // One unreliable packet for every member, repeating the ticks before it.
  TickBundleView bundle;
  bundle.Count = std::min<std::size_t>(TICK_REDUNDANCY, history_.Size());
  // Oldest first: with three ticks per bundle and End at 11, it holds 8, 9 and 10.
  for (std::size_t i = 0; i < bundle.Count; ++i)
    bundle.Ticks[i] = history_.At(history_.End() - static_cast<std::uint32_t>(bundle.Count - i));
  if (!EncodeInto(outPacket_, MessageType::TickBundle, bundle)) {
    // Ticks too big to repeat (large player data): send the newest alone, reliably.
    sink_.SendShared(LiveActors(), CHANNEL_TICKS, history_.At(tick), true);
  } else {
    sink_.SendShared(LiveActors(), CHANNEL_UNRELIABLE, outPacket_, false);
  }
  ++nextTick_;
  metrics_.TicksConfirmed.fetch_add(1, std::memory_order_relaxed);
  // Measured from the tick's scheduled start, so it includes the time spent waiting for inputs.
  metrics_.RecordConfirmLatency(nowUs - TickStartUs(tick));
  if (nextTick_ % TIME_SYNC_EVERY_TICKS == 0) SendTimeSync(nowUs);
}

void InputSession::SendTimeSync(std::int64_t nowUs) {
  // One message per player, as each carries that slot's own lead; spectators get none. A lost one
  // does no lasting harm, because the next replaces it.
  for (const auto& slot : slots_) {
    if (slot.Actor == 0 || !slot.Connected || !slot.Live) continue;
    TimeSyncMsg sync{static_cast<std::uint64_t>(std::max<std::int64_t>(0, nowUs - startUs_)), nextTick_,
                     static_cast<std::int32_t>(std::clamp<std::int64_t>(slot.LeadUs, INT32_MIN, INT32_MAX))};
    EncodeInto(outPacket_, MessageType::TimeSync, sync);
    sink_.SendTo(slot.Actor, CHANNEL_UNRELIABLE, outPacket_, false);
  }
}

void InputSession::Advance(std::int64_t nowUs) {
  if (pendingSince_ >= 0 && !running_ &&
      nowUs - pendingSince_ >= static_cast<std::int64_t>(params_.StartTimeoutMs) * 1000) {
    LogWith({.Room = room_, .Peer = -1, .Code = {}}, spdlog::level::warn,
            "room '{}': session did not start within {} ms ({} of {} member(s) ready)", room_,
            params_.StartTimeoutMs, ready_.size(), expected_.size());
    metrics_.StartTimeouts.fetch_add(1, std::memory_order_relaxed);
    EmptyMsg empty;
    const Bytes notice = Encode(MessageType::SessionStartTimedOut, empty);
    for (const std::int32_t actor : ready_)
      sink_.SendTo(actor, CHANNEL_CONTROL, notice, true);
    for (const std::int32_t actor : waitingSpectators_)
      sink_.SendTo(actor, CHANNEL_CONTROL, notice, true);
    // Back to the idle state, so the next request starts over with its own parameters and member
    // list.
    pendingSince_ = -1;
    expected_.clear();
    ready_.clear();
    waitingSpectators_.clear();
    return;
  }
  if (!running_) return;
  // Bounded, so that a server that fell behind still serves its other rooms.
  for (int confirmed = 0; confirmed < 32; ++confirmed) {
    const std::int64_t start = TickStartUs(nextTick_);
    // A tick is not confirmed before its start, even when all inputs are there, so the session
    // cannot outrun the clock.
    if (nowUs < start) break;
    bool allIn = true;
    for (const auto& slot : slots_)
      if (slot.Actor != 0 && slot.Connected && slot.Live &&
          slot.Inputs[nextTick_ % INPUT_WINDOW].Tick != nextTick_) {
        allIn = false;
        break;
      }
    // Absent input is awaited for one period: with a start of 50'000 us and a period of 16'666,
    // the tick is confirmed at once when all are in, otherwise from 66'666. With no live player
    // nothing is awaited and ticks go on at their start times.
    if (!allIn && nowUs < start + periodUs_) break;
    ConfirmTick(nowUs);
  }
  for (auto it = snapshotWaits_.begin(); it != snapshotWaits_.end();) {
    // Steps ahead first, because AskForSnapshot may erase the current entry.
    auto current = it++;
    if (nowUs - current->second.AskedUs >= SNAPSHOT_TIMEOUT_US) AskForSnapshot(current->first, nowUs);
  }
  if (params_.ChecksumInterval != 0) CompareChecksums(false);
}

// Repeats the conditions of Advance and must change along with them; otherwise the caller would
// wake too late or find nothing to do. The result may lie in the past when ticks are overdue, and
// INT64_MAX means that nothing is scheduled.
std::int64_t InputSession::NextWakeUs() const {
  if (!running_) {
    if (pendingSince_ >= 0) return pendingSince_ + static_cast<std::int64_t>(params_.StartTimeoutMs) * 1000;
    return INT64_MAX;
  }
  const std::int64_t start = TickStartUs(nextTick_);
  bool allIn = true;
  for (const auto& slot : slots_)
    if (slot.Actor != 0 && slot.Connected && slot.Live &&
        slot.Inputs[nextTick_ % INPUT_WINDOW].Tick != nextTick_)
      allIn = false;
  return allIn ? start : start + periodUs_;
}

}  // namespace relay::detail
