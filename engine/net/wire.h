// Bounded byte streams for every relay message.
//
// Each message has one `Serialize(Stream&, Message&)` template that reads, writes and measures. Reading
// checks every length and range; the first failure is sticky, later reads yield zeroes and the decode
// reports failure, so a malformed packet can never read past its end or allocate more than its bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace relay {

using Bytes = std::vector<std::uint8_t>;

// True when `text` is well-formed UTF-8 without control characters below 0x20 (tab excepted).
bool IsCleanUtf8(std::string_view text);

class WriteStream {
 public:
  static constexpr bool IS_READING = false;
  explicit WriteStream(Bytes& out) : out_(out) {}

  template <typename T>
  bool Uint(T& value) {
    static_assert(std::is_unsigned_v<T> || std::is_same_v<T, bool>);
    using U = std::conditional_t<std::is_same_v<T, bool>, std::uint8_t, T>;
    const U raw = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(U); ++i)
      out_.push_back(static_cast<std::uint8_t>(raw >> (8 * i)));
    return true;
  }
  bool Int(std::int32_t& value) {
    auto raw = static_cast<std::uint32_t>(value);
    return Uint(raw);
  }
  bool Int(std::int64_t& value) {
    auto raw = static_cast<std::uint64_t>(value);
    return Uint(raw);
  }
  bool Bool(bool& value) {
    std::uint8_t raw = value ? 1 : 0;
    return Uint(raw);
  }
  template <typename T>
  bool Range(T& value, T /*min*/, T /*max*/) {
    return Uint(value);
  }
  // Length-prefixed (u32) byte blob of at most `max` bytes.
  bool Blob(Bytes& value, std::size_t max);
  bool Blob(std::span<const std::uint8_t>& value, std::size_t max);
  // Length-prefixed (u16) UTF-8 string of at most `max` bytes.
  bool String(std::string& value, std::size_t max);
  // Element count (u16) for a container of at most `max` elements.
  bool Count(std::size_t& count, std::size_t max);

 private:
  Bytes& out_;
};

class ReadStream {
 public:
  static constexpr bool IS_READING = true;
  explicit ReadStream(std::span<const std::uint8_t> data) : data_(data) {}

  template <typename T>
  bool Uint(T& value) {
    static_assert(std::is_unsigned_v<T> || std::is_same_v<T, bool>);
    using U = std::conditional_t<std::is_same_v<T, bool>, std::uint8_t, T>;
    if (!Need(sizeof(U))) {
      value = T{};
      return false;
    }
    U raw = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i)
      raw = static_cast<U>(raw | static_cast<U>(U{data_[pos_ + i]} << (8 * i)));
    pos_ += sizeof(U);
    value = static_cast<T>(raw);
    return true;
  }
  bool Int(std::int32_t& value) {
    std::uint32_t raw = 0;
    const bool ok = Uint(raw);
    value = static_cast<std::int32_t>(raw);
    return ok;
  }
  bool Int(std::int64_t& value) {
    std::uint64_t raw = 0;
    const bool ok = Uint(raw);
    value = static_cast<std::int64_t>(raw);
    return ok;
  }
  bool Bool(bool& value) {
    std::uint8_t raw = 0;
    if (!Uint(raw) || raw > 1) return Fail();
    value = raw != 0;
    return true;
  }
  template <typename T>
  bool Range(T& value, T min, T max) {
    if (!Uint(value)) return false;
    if (value < min || value > max) return Fail();
    return true;
  }
  bool Blob(Bytes& value, std::size_t max);
  // The blob as a view into the packet, copying nothing.
  bool Blob(std::span<const std::uint8_t>& value, std::size_t max);
  bool String(std::string& value, std::size_t max);
  bool Count(std::size_t& count, std::size_t max);

  bool Failed() const { return failed_; }
  bool AtEnd() const { return !failed_ && pos_ == data_.size(); }
  std::size_t Remaining() const { return data_.size() - pos_; }
  bool Fail() {
    failed_ = true;
    pos_ = data_.size();
    return false;
  }

 private:
  bool Need(std::size_t n) {
    if (failed_ || data_.size() - pos_ < n) return Fail();
    return true;
  }
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// Counts the bytes a message would take, without writing them.
class MeasureStream {
 public:
  static constexpr bool IS_READING = false;
  template <typename T>
  bool Uint(T& /*value*/) {
    size_ += std::is_same_v<T, bool> ? 1 : sizeof(T);
    return true;
  }
  bool Int(std::int32_t& /*value*/) { return Add(4); }
  bool Int(std::int64_t& /*value*/) { return Add(8); }
  bool Bool(bool& /*value*/) { return Add(1); }
  template <typename T>
  bool Range(T& value, T /*min*/, T /*max*/) {
    return Uint(value);
  }
  bool Blob(Bytes& value, std::size_t /*max*/) { return Add(4 + value.size()); }
  bool Blob(std::span<const std::uint8_t>& value, std::size_t /*max*/) { return Add(4 + value.size()); }
  bool String(std::string& value, std::size_t /*max*/) { return Add(2 + value.size()); }
  bool Count(std::size_t& /*count*/, std::size_t /*max*/) { return Add(2); }
  std::size_t Size() const { return size_; }

 private:
  bool Add(std::size_t n) {
    size_ += n;
    return true;
  }
  std::size_t size_ = 0;
};

// Serialises a vector of records with a u16 count bounded by `max`.
template <typename Stream, typename T, typename F>
bool SerializeList(Stream& stream, std::vector<T>& list, std::size_t max, F&& element) {
  std::size_t count = list.size();
  if (!stream.Count(count, max)) return false;
  if constexpr (Stream::IS_READING) list.resize(count);
  for (auto& item : list)
    if (!element(stream, item)) return false;
  return true;
}

}  // namespace relay
