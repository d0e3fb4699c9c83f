// A JSON document for content files that keeps numbers exact: integers as 64-bit values and decimals as
// their literal text, so that they can be parsed into Fixed without passing through floating point.
// Object members keep their file order; a key given twice is an error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace content {

class JsonValue {
 public:
  enum class Type { Null, Bool, Integer, Decimal, String, Array, Object };

  Type Kind = Type::Null;
  bool Boolean = false;
  int64_t Integer = 0;
  bool IntegerOverflow = false;  // an integer literal beyond the 64-bit signed range
  std::string Text;              // string contents, or the literal of a decimal / integer
  std::vector<JsonValue> Items;  // array elements
  std::vector<std::pair<std::string, JsonValue>> Members;  // object members in file order

  // Out of line: a member holds the value type in a pair before the class is complete, and the
  // implicit members would need the pair's complete type inside the class.
  JsonValue();
  JsonValue(const JsonValue&);
  JsonValue(JsonValue&&) noexcept;
  JsonValue& operator=(const JsonValue&);
  JsonValue& operator=(JsonValue&&) noexcept;
  ~JsonValue();

  bool IsNull() const { return Kind == Type::Null; }
  bool IsObject() const { return Kind == Type::Object; }
  bool IsArray() const { return Kind == Type::Array; }
  bool IsString() const { return Kind == Type::String; }
  bool IsBool() const { return Kind == Type::Bool; }
  bool IsNumber() const { return Kind == Type::Integer || Kind == Type::Decimal; }
  bool IsInteger() const { return Kind == Type::Integer; }

  // The member with this key, or null.
  const JsonValue* Find(std::string_view key) const;
  // What the value is, for messages: "an object", "the text \"abc\"", "the number 1.5", ...
  std::string Describe() const;
};

struct JsonParseResult {
  bool Ok = false;
  JsonValue Value;
  std::string Error;  // "line 3, column 7: ..." when !Ok
};

JsonParseResult ParseJson(std::string_view text);

}  // namespace content
