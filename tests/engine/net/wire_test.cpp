// Bounded decoding: every truncation, lie and bound of a message fails cleanly.
#include <gtest/gtest.h>

#include "engine/net/protocol.h"

namespace relay {
namespace {

// Feeds good and broken bytes to the protocol's readers and decoders and expects each broken input
// to be refused through the return value. The tests climb from text and ReadStream to whole
// messages and end with updates to a property map. Message tests start from a valid Encode result
// and then cut it, overwrite bytes or patch a fixed offset, with SampleJoinRandom serving as the
// shared sample. The fixed offsets rest on the wire layout, a type byte followed by little-endian
// fields with two-byte counts and key lengths, so a change of layout means working them out again.
TEST(Utf8, AcceptsCleanTextAndRefusesBrokenOrControlBytes) {
  struct Case {
    std::string Text;
    bool Clean;
  };
  // The nul case passes its length, 3 + 1 + 4 = 8, because a string built from the bare literal
  // would end at the nul and be clean. The overlong pair would decode to 0x2f, a plain slash; the
  // surrogate is U+D800; and the last four-byte form is U+110000, one past the limit.
  const Case cases[] = {
      {"", true},
      {"RedBlob", true},
      {"na\xc3\xafve \xe2\x82\xac \xf0\x9f\x98\x80", true},  // 2, 3 and 4 byte forms
      {"tab\tok", true},
      {"new\nline", false},
      {std::string("nul\0byte", 8), false},
      {"\xc3", false},              // truncated
      {"\xc0\xaf", false},          // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // past U+10FFFF
      {"\xff", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsCleanUtf8(c.Text), c.Clean) << testing::PrintToString(c.Text);
}

TEST(ReadStream, FailureIsStickyAndReadsNothingPastTheEnd) {
  const std::uint8_t data[] = {1, 2, 3};
  ReadStream stream(data);
  std::uint16_t first = 0;
  // Starts at 7 so the check below can tell that a failed read writes zero and does not leave the
  // old value.
  std::uint32_t second = 7;
  std::uint8_t third = 9;
  EXPECT_TRUE(stream.Uint(first));
  // Little-endian: 1 + 2 * 256 = 0x0201. One byte is left after this, too few for the four-byte
  // read that follows.
  EXPECT_EQ(first, 0x0201);
  EXPECT_FALSE(stream.Uint(second));
  EXPECT_EQ(second, 0u);
  // The one remaining byte is not readable any more: the stream has failed.
  EXPECT_FALSE(stream.Uint(third));
  EXPECT_TRUE(stream.Failed());
}

TEST(ReadStream, BlobAndStringLengthsAreCheckedAgainstBoundAndData) {
  struct Case {
    const char* Name;
    Bytes Data;
    std::size_t Max;
    bool Ok;
  };
  // Each blob begins with a four-byte little-endian length. The third case claims 200 bytes under
  // a bound of 1000, so only the check against the data can refuse it; the second has all its
  // data, so only the bound can.
  const Case cases[] = {
      {"exact", {3, 0, 0, 0, 'a', 'b', 'c'}, 8, true},
      {"longer than bound", {3, 0, 0, 0, 'a', 'b', 'c'}, 2, false},
      {"length beyond data", {200, 0, 0, 0, 'a'}, 1000, false},
      {"huge length", {0xff, 0xff, 0xff, 0xff}, MAX_SNAPSHOT_BYTES, false},
  };
  for (const Case& c : cases) {
    ReadStream stream(c.Data);
    Bytes out;
    EXPECT_EQ(stream.Blob(out, c.Max), c.Ok) << c.Name;
    if (!c.Ok) {
      // A refused blob leaves nothing behind, not even the bytes that were present.
      EXPECT_TRUE(out.empty()) << c.Name;
    }
  }
}

// A message that uses most field kinds, to cut and corrupt.
Bytes SampleJoinRandom() {
  JoinRandomMsg m;
  m.Expected["MODE"] = std::int32_t{3};
  m.CreateIfNone = true;
  m.Name = "room-1";
  m.Options.MaxPlayers = 20;
  m.Options.PlayerTtlMs = 60000;
  // The values are picked to expose a wrong width or sign: -5 needs a signed field, and 1 << 40
  // does not fit in 32 bits.
  m.Options.CustomProperties = {{"SEED", std::int32_t{-5}},
                                {"MAP-GUID1", std::int64_t{1} << 40},
                                {"HIDE-ROOM", false},
                                {"NAME", std::string("x")}};
  m.Options.LobbyProperties = {"MODE"};
  m.Options.Plugins = {std::string(INPUT_RELAY_PLUGIN)};
  return Encode(MessageType::JoinRandom, m);
}

TEST(Decode, RoundTripsEveryPropertyType) {
  const Bytes packet = SampleJoinRandom();
  JoinRandomMsg m;
  ASSERT_TRUE(Decode(packet, m));
  EXPECT_EQ(GetInt32(m.Options.CustomProperties, "SEED"), -5);
  EXPECT_EQ(GetInt64(m.Options.CustomProperties, "MAP-GUID1"), std::int64_t{1} << 40);
  EXPECT_EQ(GetBool(m.Options.CustomProperties, "HIDE-ROOM"), false);
  EXPECT_EQ(GetString(m.Options.CustomProperties, "NAME"), "x");
  EXPECT_EQ(GetInt32(m.Options.CustomProperties, "NAME"), std::nullopt);  // another type
  EXPECT_EQ(m.Options.Plugins, std::vector<std::string>{std::string(INPUT_RELAY_PLUGIN)});
}

TEST(Decode, EveryTruncationAndAnyTrailingByteFails) {
  const Bytes packet = SampleJoinRandom();
  // Stops one short of the full size, since the whole packet is valid. Size 0 covers an empty
  // packet.
  for (std::size_t size = 0; size < packet.size(); ++size) {
    JoinRandomMsg m;
    EXPECT_FALSE(Decode(std::span(packet.data(), size), m)) << "truncated to " << size;
  }
  Bytes longer = packet;
  // Every field is still intact here, so the refusal shows that Decode insists on using up the
  // whole packet.
  longer.push_back(0);
  JoinRandomMsg m;
  EXPECT_FALSE(Decode(longer, m));
}

TEST(Decode, EveryCorruptedByteFailsOrDecodesWithinBounds) {
  // Flipping any byte must never crash or break a bound; it may still decode to another valid record.
  const Bytes packet = SampleJoinRandom();
  // Byte 0 is the message type and is left alone, so the changes land in the fields.
  for (std::size_t i = 1; i < packet.size(); ++i) {
    for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xff}, std::uint8_t{0x80}}) {
      Bytes corrupted = packet;
      corrupted[i] = value;
      JoinRandomMsg m;
      // A refusal is a fine outcome; the bounds matter only for what was let through.
      if (!Decode(corrupted, m)) continue;
      EXPECT_LE(m.Options.MaxPlayers, MAX_ROOM_PLAYERS);
      EXPECT_LE(m.Options.CustomProperties.size(), MAX_PROPERTIES);
      EXPECT_LE(m.Name.size(), MAX_ROOM_NAME_BYTES);
    }
  }
}

TEST(Decode, RefusesOutOfRangeFields) {
  struct Case {
    const char* Name;
    std::function<Bytes()> Make;
  };
  // Encodes a valid message and patches the bytes afterwards. Putting the bad value into the
  // struct would not do, as the encoder itself may refuse a value out of bounds.
  auto withOptions = [](auto change) {
    CreateRoomMsg m{"r", RoomOptions{}};
    Bytes packet = Encode(MessageType::CreateRoom, m);
    change(packet);
    return packet;
  };
  const Case cases[] = {
      // CreateRoom: type, name (2 + 1), visible, open, max players at offset 6.
      {"max players 0", [&] { return withOptions([](Bytes& p) { p[6] = 0; }); }},
      {"max players 21", [&] { return withOptions([](Bytes& p) { p[6] = 21; }); }},
      {"bool 2", [&] { return withOptions([](Bytes& p) { p[4] = 2; }); }},
      {"property key empty",
       [] {
         PropertiesMsg m{{{"K", true}}};
         Bytes p = Encode(MessageType::SetRoomProperties, m);
         // count(2) then key length(2): make the key length 0 and drop the key byte.
         p[3] = 0;
         // Offset 5 is the key byte, after type (1), count (2) and key length (2). Removing it
         // keeps the value lined up, so the empty key is the only thing wrong.
         p.erase(p.begin() + 5);
         return p;
       }},
      {"property type 9",
       [] {
         PropertiesMsg m{{{"K", true}}};
         Bytes p = Encode(MessageType::SetRoomProperties, m);
         // With the one-byte key at offset 5, offset 6 holds the value's type tag.
         p[6] = 9;
         return p;
       }},
      {"count past data",
       [] {
         PropertiesMsg m{{{"K", true}}};
         Bytes p = Encode(MessageType::SetRoomProperties, m);
         // The two bytes read as 255, while the packet still carries one property.
         p[1] = 0xff;
         p[2] = 0x00;
         return p;
       }},
  };
  for (const Case& c : cases) {
    const Bytes packet = c.Make();
    CreateRoomMsg create;
    PropertiesMsg props;
    // The table mixes two message types, so the packet's own type byte picks the decoder.
    const bool ok =
        PeekType(packet) == MessageType::CreateRoom ? Decode(packet, create) : Decode(packet, props);
    EXPECT_FALSE(ok) << c.Name;
  }
}

TEST(Decode, InputTicksAreConsecutiveAndBounded) {
  InputMsg m{3, {{100, true, {1, 2}}, {101, false, {3}}}};
  InputMsg back;
  ASSERT_TRUE(Decode(Encode(MessageType::Input, m), back));
  ASSERT_EQ(back.Inputs.size(), 2u);
  EXPECT_EQ(back.Slot, 3);
  EXPECT_EQ(back.Inputs[1].Tick, 101u);
  EXPECT_FALSE(back.Inputs[1].Repeatable);

  // One byte over the limit. Encode reports the refusal by returning an empty packet.
  InputMsg tooBig{0, {{0, true, Bytes(MAX_INPUT_BYTES + 1, 0)}}};
  EXPECT_TRUE(Encode(MessageType::Input, tooBig).empty()) << "the encoder refuses to break a bound";
  // The limit itself is the smallest slot that has to be refused.
  InputMsg badSlot{MAX_SLOTS, {}};
  Bytes packet = Encode(MessageType::Input, badSlot);
  EXPECT_FALSE(Decode(packet, back));
}

TEST(Properties, ApplySetsRemovesAndBoundsTheCount) {
  PropertyMap map{{"A", std::int32_t{1}}, {"B", true}};
  // A monostate value removes its key, while other values add or replace.
  ASSERT_TRUE(ApplyProperties(map, {{"A", std::monostate{}}, {"C", std::string("c")}}));
  EXPECT_FALSE(map.contains("A"));
  EXPECT_EQ(GetString(map, "C"), "c");

  PropertyMap full;
  for (std::size_t i = 0; i < MAX_PROPERTIES; ++i)
    full["K" + std::to_string(i)] = true;
  PropertyMap before = full;
  EXPECT_FALSE(ApplyProperties(full, {{"ONE-MORE", true}}));
  EXPECT_EQ(full, before) << "a refused update changes nothing";
  // The bound applies to the result: MAX_PROPERTIES - 1 + 1 still fits. Counting additions before
  // removals would wrongly refuse this update.
  EXPECT_TRUE(ApplyProperties(full, {{"K0", std::monostate{}}, {"ONE-MORE", true}}));
}

}  // namespace
}  // namespace relay
