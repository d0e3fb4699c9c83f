/*
 * Checks the byte form of the match settings, the player record and the commands by encoding
 * objects, counting bits and decoding them again. The exact sizes and bit positions matter as much
 * as the round trip, because an encoder and a decoder that drift together would still agree with
 * each other. Damaged input is covered too: short data and text that is not UTF-8 must give a null
 * result, with the reason in the optional error string. The command tests first fill a registry,
 * since a command's number comes from its place there.
 */
#include "simulation/model/runtime_config.h"

#include <gtest/gtest.h>

#include "engine/ecs/command.h"
#include "simulation/model/commands.h"

namespace game {
namespace {

TEST(RuntimeConfig, EncodesTo809BitsIn102BytesAndDecodesEveryField) {
  RuntimeConfig config;
  // Negative, all-ones and mixed-byte values are used so that a lost sign, a narrowed field or
  // swapped bytes shows up after decoding.
  config.Seed = -123456789;
  config.Map = AssetRef{0x1122334455667788ULL};
  config.SimulationConfig = AssetRef{42};
  config.MapShowingTime = Fixed::FromRaw(-7);
  config.BotPrototype = AssetRef{~0ULL};
  config.Map4 = AssetRef{4};
  config.MapsToPlay = 4;
  config.RealPlayers = 3;
  config.PlayersOutRound3 = 9;
  config.MatchTimeout = -1;
  config.IsTutorial = true;
  config.RoundEndDelay = Fixed::FromRaw(1);

  lattice::BitStream stream;
  config.Serialize(stream);
  EXPECT_EQ(stream.BitPosition(), RuntimeConfig::ENCODED_BITS);
  const auto bytes = RuntimeConfig::ToByteArray(config);
  ASSERT_EQ(bytes.size(), 102u);
  // 102 bytes hold 816 bits. Bit 808, the last one used, is bit 0 of byte 101, so the mask 0xFE
  // covers the seven padding bits 809 to 815.
  EXPECT_EQ(bytes.back() & 0xFE, 0) << "bits past 809 are zero";
  // Seed occupies bits 0-31, least significant byte first.
  EXPECT_EQ(bytes[0], static_cast<uint8_t>(static_cast<uint32_t>(config.Seed) & 0xFF));
  // IsTutorial is bit 744.
  EXPECT_EQ((bytes[93] >> 0) & 1, 1);

  const auto back = RuntimeConfig::FromByteArray(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Seed, -123456789);
  EXPECT_EQ(back->Map.Id, 0x1122334455667788ULL);
  EXPECT_EQ(back->SimulationConfig.Id, 42u);
  EXPECT_EQ(back->MapShowingTime.Raw, -7);
  EXPECT_EQ(back->BotPrototype.Id, ~0ULL);
  EXPECT_EQ(back->Map4.Id, 4u);
  EXPECT_EQ(back->MapsToPlay, 4);
  EXPECT_EQ(back->RealPlayers, 3);
  // Not set above, so 5 is the constructor's default carried through the encoding.
  EXPECT_EQ(back->PlayersOutRound1, 5);
  EXPECT_EQ(back->PlayersOutRound3, 9);
  EXPECT_EQ(back->MatchTimeout, -1);
  EXPECT_TRUE(back->IsTutorial);
  EXPECT_EQ(back->RoundEndDelay.Raw, 1);
}

TEST(RuntimeConfig, DecodingOverwritesTheConstructorDefaultsAndRefusesTruncatedData) {
  RuntimeConfig zeroed;
  // The default here is 5, so a decoder that skipped zero fields, or left the constructor's values
  // standing, would return 5 instead of 0.
  zeroed.PlayersOutRound1 = 0;
  zeroed.CountDownTime = Fixed{};
  zeroed.MatchTimeout = 0;
  const auto bytes = RuntimeConfig::ToByteArray(zeroed);
  const auto back = RuntimeConfig::FromByteArray(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->PlayersOutRound1, 0);
  EXPECT_EQ(back->CountDownTime.Raw, 0);
  EXPECT_EQ(back->MatchTimeout, 0);

  std::string error;
  // 101 bytes hold 808 bits, one short of the 809 needed, so this is the smallest cut that loses
  // data.
  const std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + 101);
  EXPECT_EQ(RuntimeConfig::FromByteArray(truncated, &error), nullptr);
  EXPECT_NE(error.find("data ends"), std::string::npos) << error;
}

TEST(RuntimePlayer, TextsAreNullableAndCountedInUtf8Bytes) {
  RuntimePlayer player;
  player.EntityPrototype = AssetRef{7};
  player.NickName = "abc";
  lattice::BitStream stream;
  player.Serialize(stream);
  // 64 prototype bits, then 0 (not null), count 3 in 16 bits, 3 bytes; SkinId null: one bit; IsAi.
  EXPECT_EQ(stream.BitPosition(), 64u + 1 + 16 + 24 + 1 + 1);
  const auto bytes = stream.ToBytes();
  // The 64 prototype bits fill bytes 0 to 7, so the null flag is bit 0 of byte 8. The count starts
  // one bit later: its low seven bits are the rest of byte 8 and its eighth bit is bit 0 of byte
  // 9.
  EXPECT_EQ((bytes[8] & 1), 0);
  EXPECT_EQ((bytes[8] >> 1) | ((bytes[9] & 1) << 7), 3);

  RuntimePlayer utf8;
  utf8.NickName = "J\xC3\xBCrgen";  // "Jürgen": 6 characters, 7 bytes
  utf8.SkinId = "RedBlob";
  utf8.IsAi = true;
  const auto back = RuntimePlayer::FromByteArray(RuntimePlayer::ToByteArray(utf8));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->NickName, utf8.NickName);
  EXPECT_EQ(back->SkinId, "RedBlob");
  EXPECT_TRUE(back->IsAi);

  // A text that was not given must come back as null, which is distinct from a text of length
  // zero.
  const auto nulls = RuntimePlayer::FromByteArray(RuntimePlayer::ToByteArray(RuntimePlayer{}));
  ASSERT_NE(nulls, nullptr);
  EXPECT_FALSE(nulls->NickName.has_value());
  EXPECT_FALSE(nulls->SkinId.has_value());

  auto encoded = RuntimePlayer::ToByteArray(utf8);
  // The full record is 64 + 73 + 73 + 1 = 211 bits, or 27 bytes. The 24 bytes left end at bit 192,
  // inside the SkinId text that runs from bit 154 to 209.
  encoded.resize(encoded.size() - 3);
  EXPECT_EQ(RuntimePlayer::FromByteArray(encoded), nullptr);
}

TEST(RuntimePlayer, ANameOrSkinThatIsNotUtf8IsRefusedLikeAShortRecord) {
  RuntimePlayer bad;
  bad.NickName = "J\xFCrgen";  // Latin-1, not UTF-8
  std::string error;
  // The encoder refuses the whole record with an empty array, so no partly written bytes come
  // back.
  EXPECT_TRUE(RuntimePlayer::ToByteArray(bad, &error).empty());
  EXPECT_NE(error.find("UTF-8"), std::string::npos) << error;

  // As a peer that skips the check would send it: the same bits with the text written byte by byte.
  for (const char* field : {"NickName", "SkinId"}) {
    SCOPED_TRACE(field);
    // 0xC3 opens a two-byte sequence, but the parenthesis after it is no continuation byte.
    const std::string text = "\xC3(";
    lattice::BitStream stream;
    int64_t prototype = 7;
    bool isAi = false;
    const auto writeText = [&](bool present) {
      // The flag on the wire says null, not present, so it is the inverse of the argument, and an
      // absent text ends after this one bit.
      bool isNull = !present;
      stream.Serialize(isNull);
      if (!present) return;
      uint16_t count = static_cast<uint16_t>(text.size());
      stream.Serialize(count);
      for (char c : text)
        stream.WriteBits(static_cast<uint8_t>(c), 8);
    };
    // The order must match the record's own: prototype, NickName, SkinId, IsAi. Just one of the
    // two texts is present in each pass, so the refusal can be pinned on that field.
    stream.Serialize(prototype);
    writeText(std::string(field) == "NickName");
    writeText(std::string(field) == "SkinId");
    stream.Serialize(isAi);
    // Without this, the message of the step before could satisfy the search below.
    error.clear();
    EXPECT_EQ(RuntimePlayer::FromByteArray(stream.ToBytes(), &error), nullptr);
    EXPECT_NE(error.find("not valid UTF-8"), std::string::npos) << error;
  }
}

TEST(Commands, AreNumberedAfterThePlatformsTwoInTableOrder) {
  lattice::CommandRegistry registry;
  DeterministicCommandSetup::CreateCommands(registry);
  // The platform's two commands hold numbers 0 and 1, so the game's eleven run from 2 to 12.
  // Inserting one in the middle shifts the numbers after it and changes what encoded commands
  // mean.
  ASSERT_EQ(registry.Count(), 13u);
  EXPECT_EQ(registry.KindOf(EnableSystemCommand{}), 2);
  EXPECT_EQ(registry.KindOf(ChangeKCCCommand{}), 3);
  EXPECT_EQ(registry.KindOf(ChangeTutorialCommand{}), 4);
  EXPECT_EQ(registry.KindOf(KillDebugCommand{}), 5);
  EXPECT_EQ(registry.KindOf(FinishAndWinDebugCommand{}), 12);

  ChangeTutorialCommand teleport;
  teleport.Id = 3;
  teleport.Positions = AssetRef{99};
  auto decoded = registry.Decode(registry.Encode(teleport));
  // The cast proves that the number in the data selected the right class. The pointer refers to
  // the command held by the decoded result, which has to stay alive while it is used.
  auto* back = dynamic_cast<ChangeTutorialCommand*>(decoded.Command.get());
  ASSERT_NE(back, nullptr) << decoded.Error;
  EXPECT_EQ(back->Id, 3);
  EXPECT_EQ(back->Positions.Id, 99u);

  EnableSystemCommand toggle;
  toggle.SystemSignal = 7;
  toggle.IsEnable = true;
  const auto bytes = registry.Encode(toggle);
  // 16 + 32 + 1 = 49 bits, rounded up to 56.
  EXPECT_EQ(bytes.size(), 7u) << "16-bit kind, 32-bit system, 1 bit";
  const auto decodedToggle = registry.Decode(bytes);
  auto* toggled = dynamic_cast<EnableSystemCommand*>(decodedToggle.Command.get());
  ASSERT_NE(toggled, nullptr);
  EXPECT_TRUE(toggled->IsEnable);
}

}  // namespace
}  // namespace game
