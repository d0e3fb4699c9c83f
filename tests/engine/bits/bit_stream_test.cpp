/*
 * Checks the bit layout, round trips and error handling of BitStream. A stream made without
 * arguments writes and one made from bytes reads, and the same Serialize calls serve both, so a
 * reader must repeat the writer's calls in the same order. Failures don't throw: they are kept in
 * the stream and seen through Ok and Error.
 */
#include "engine/bits/bit_stream.h"

#include <gtest/gtest.h>

namespace lattice {
namespace {

TEST(BitStream, WritesLeastSignificantBitFirstWithoutGaps) {
  BitStream out;
  bool flag = true;
  uint8_t byte = 0xA5;  // 1010 0101
  out.Serialize(flag);
  out.Serialize(byte);
  // The 11 bits form 0xA5 << 1 | 1 = 0x14B plus 0b11 << 9 = 0x600, together 0x74B. The low byte
  // goes first and the unused top bits are zero.
  out.WriteBits(0b11, 2);
  // bit 0 = 1, bits 1-8 = A5, bits 9-10 = 11 -> 0x4B, 0x07
  EXPECT_EQ(out.ToBytes(), (std::vector<uint8_t>{0x4B, 0x07}));

  BitStream in(out.ToBytes());
  bool flagBack = false;
  uint8_t byteBack = 0;
  in.Serialize(flagBack);
  in.Serialize(byteBack);
  EXPECT_TRUE(flagBack);
  EXPECT_EQ(byteBack, 0xA5);
  EXPECT_EQ(in.ReadBits(2), 3u);
  EXPECT_TRUE(in.Ok());
}

TEST(BitStream, SignedAndWideValuesRoundTrip) {
  BitStream out;
  // Negative values and one near the 64-bit minimum would expose a lost sign or a dropped upper
  // half.
  int32_t small = -2;
  int64_t wide = INT64_MIN + 5;
  Fixed fixed = Fixed::FromRaw(-6554);
  out.Serialize(small);
  out.Serialize(wide);
  out.Serialize(fixed);
  BitStream in(out.ToBytes());
  int32_t a = 0;
  int64_t b = 0;
  Fixed c;
  in.Serialize(a);
  in.Serialize(b);
  in.Serialize(c);
  EXPECT_EQ(a, -2);
  EXPECT_EQ(b, INT64_MIN + 5);
  EXPECT_EQ(c.Raw, -6554);
}

TEST(BitStream, TextsAreNullableAndCountedInBytes) {
  BitStream out;
  std::optional<std::string> none;
  std::optional<std::string> name = std::string("h\xC3\xA9");  // "hé": 3 bytes
  out.Serialize(none);
  out.Serialize(name);
  // The null text costs its flag alone; the other has a flag, a 16-bit count and 3 * 8 bits.
  EXPECT_EQ(out.BitPosition(), 1u + 1 + 16 + 24);
  BitStream in(out.ToBytes());
  // a starts with a value, to show that reading a null clears it.
  std::optional<std::string> a = std::string("x"), b;
  in.Serialize(a);
  in.Serialize(b);
  EXPECT_FALSE(a.has_value());
  EXPECT_EQ(b, name);
}

TEST(BitStream, TextThatIsNotUtf8FailsBothWays) {
  std::optional<std::string> bad = std::string("n\xFFme");
  BitStream out;
  out.Serialize(bad);
  EXPECT_FALSE(out.Ok());
  EXPECT_TRUE(out.ToBytes().empty());

  // The same bytes written by hand (a peer that skips the check) fail to read, and the text is null.
  BitStream raw;
  bool isNull = false;
  uint16_t count = 4;
  raw.Serialize(isNull);
  raw.Serialize(count);
  // The cast keeps a byte such as 0xFF from being sign-extended where char is signed.
  for (char c : *bad)
    raw.WriteBits(static_cast<uint8_t>(c), 8);
  BitStream in(raw.ToBytes());
  std::optional<std::string> read = std::string("old");
  in.Serialize(read);
  EXPECT_FALSE(in.Ok());
  EXPECT_NE(in.Error().find("UTF-8"), std::string::npos) << in.Error();
  EXPECT_FALSE(read.has_value());
}

TEST(BitStream, ReadingPastTheEndFailsAndStaysFailed) {
  const std::vector<uint8_t> bytes{0xFF};
  BitStream in(bytes);
  EXPECT_EQ(in.ReadBits(6), 0x3Fu);
  // Two bits are left and four are asked for: the read yields 0, not the partial bits.
  EXPECT_EQ(in.ReadBits(4), 0u);
  EXPECT_FALSE(in.Ok());
  EXPECT_NE(in.Error().find("data ends"), std::string::npos);
  EXPECT_EQ(in.ReadBits(1), 0u) << "errors are sticky";

  // A text whose count promises more bytes than remain.
  BitStream out;
  std::optional<std::string> text = std::string("abcdef");
  out.Serialize(text);
  std::vector<uint8_t> truncated = out.ToBytes();
  // The flag and count take 17 of the 24 bits left, so the count of 6 reads well but the
  // characters do not.
  truncated.resize(3);
  BitStream shortIn(truncated);
  std::optional<std::string> back;
  shortIn.Serialize(back);
  EXPECT_FALSE(shortIn.Ok());
  EXPECT_FALSE(back.has_value());
}

TEST(BitStream, EncodingPastTheBufferFailsAndYieldsNoBytes) {
  BitStream out;
  for (size_t i = 0; i < BitStream::ENCODE_CAPACITY_BYTES; ++i)
    out.WriteBits(0xFF, 8);
  EXPECT_TRUE(out.Ok());
  // A buffer filled to the last byte is still fine; one bit more makes the whole stream unusable.
  out.WriteBits(1, 1);
  EXPECT_FALSE(out.Ok());
  EXPECT_TRUE(out.ToBytes().empty());
}

}  // namespace
}  // namespace lattice
