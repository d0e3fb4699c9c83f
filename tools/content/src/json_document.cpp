/*
 * Parses JSON text into a tree of JsonValue while keeping numbers as text, so later readers can
 * convert them without passing through floating point. ParseJson checks the nesting depth, then
 * lets the nlohmann SAX parser drive DocumentBuilder, whose events push and pop unfinished
 * containers on a stack. A handler that returns false stops the parse, and ParseJson then turns
 * what the builder noted into the error text.
 */
#include "tools/content/json_document.h"

#include <nlohmann/json.hpp>

#include "engine/text/json_nesting.h"

namespace content {
namespace {

// Builds a JsonValue tree from the parser's events.
class DocumentBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return Put(JsonValue{}); }
  bool boolean(bool value) override {
    JsonValue v;
    v.Kind = JsonValue::Type::Bool;
    v.Boolean = value;
    return Put(std::move(v));
  }
  // The parser uses this event for negative integers; the others arrive through number_unsigned.
  bool number_integer(number_integer_t value) override {
    JsonValue v;
    v.Kind = JsonValue::Type::Integer;
    v.Integer = value;
    v.Text = std::to_string(value);
    return Put(std::move(v));
  }
  bool number_unsigned(number_unsigned_t value) override {
    JsonValue v;
    v.Kind = JsonValue::Type::Integer;
    v.Text = std::to_string(value);
    // Integer is signed, so 9223372036854775808, one above INT64_MAX, keeps only its Text and the
    // overflow mark. Integers too large even for 64 unsigned bits reach number_float instead and
    // become Decimal.
    if (value > static_cast<number_unsigned_t>(INT64_MAX)) {
      v.IntegerOverflow = true;
    } else {
      v.Integer = static_cast<int64_t>(value);
    }
    return Put(std::move(v));
  }
  // The parsed double is ignored and the literal kept: 0.1 has no exact double, but its text loses
  // nothing.
  bool number_float(number_float_t /*value*/, const string_t& literal) override {
    JsonValue v;
    v.Kind = JsonValue::Type::Decimal;
    v.Text = literal;
    return Put(std::move(v));
  }
  bool string(string_t& value) override {
    JsonValue v;
    v.Kind = JsonValue::Type::String;
    v.Text = std::move(value);
    return Put(std::move(v));
  }
  bool binary(binary_t& /*value*/) override { return Put(JsonValue{}); }
  bool start_object(std::size_t /*elements*/) override {
    JsonValue v;
    v.Kind = JsonValue::Type::Object;
    open.push_back(std::move(v));
    // Arrays and objects alike push a key slot, which keeps keys the same length as open, so
    // keys.back() belongs to open.back().
    keys.emplace_back();
    return true;
  }
  bool key(string_t& value) override {
    // Plain JSON parsers tend to let the last of two equal keys win. Here the second one stops the
    // parse, so Members never holds the same name twice.
    for (const auto& member : open.back().Members) {
      if (member.first == value) {
        duplicate = value;
        return false;
      }
    }
    keys.back() = std::move(value);
    return true;
  }
  // The finished container must leave both stacks before Put runs, because Put files a value into
  // whatever is then on top, which has to be the parent. end_array shares this code since arrays
  // push the same two entries.
  bool end_object() override {
    JsonValue done = std::move(open.back());
    open.pop_back();
    keys.pop_back();
    return Put(std::move(done));
  }
  bool start_array(std::size_t /*elements*/) override {
    JsonValue v;
    v.Kind = JsonValue::Type::Array;
    open.push_back(std::move(v));
    keys.emplace_back();
    return true;
  }
  bool end_array() override { return end_object(); }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& error) override {
    message = error.what();
    const std::string marker = "parse error at ";
    if (const size_t at = message.find(marker); at != std::string::npos)
      message = message.substr(at + marker.size());
    return false;
  }

  JsonValue root;
  std::string message;
  std::string duplicate;

 private:
  // Files a complete value where it belongs. For {"a": [1, 2]} the numbers go into the open
  // array's Items, the closed array goes into the object under "a", and the closed object finds
  // the stack empty and becomes root.
  bool Put(JsonValue value) {
    if (open.empty()) {
      root = std::move(value);
    } else if (open.back().Kind == JsonValue::Type::Object) {
      open.back().Members.emplace_back(keys.back(), std::move(value));
    } else {
      open.back().Items.push_back(std::move(value));
    }
    return true;
  }

  std::vector<JsonValue> open;
  std::vector<std::string> keys;
};

}  // namespace

JsonValue::JsonValue() = default;
JsonValue::JsonValue(const JsonValue&) = default;
// The noexcept matters: a growing std::vector moves its elements only if that cannot throw, and
// would otherwise copy whole subtrees.
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
JsonValue::~JsonValue() = default;

// Returns null for a missing key and also for values that are not objects, as their Members are
// empty. The pointer leads into this value and must not outlive it or a change to Members.
const JsonValue* JsonValue::Find(std::string_view key) const {
  for (const auto& [name, value] : Members) {
    if (name == key) return &value;
  }
  return nullptr;
}

std::string JsonValue::Describe() const {
  switch (Kind) {
    case Type::Null:
      return "null";
    case Type::Bool:
      return Boolean ? "true" : "false";
    case Type::Integer:
    case Type::Decimal:
      return "the number " + Text;
    case Type::String:
      return "the text \"" + Text + "\"";
    case Type::Array:
      return "a list";
    case Type::Object:
      return "an object";
  }
  return "a value";
}

JsonParseResult ParseJson(std::string_view text) {
  JsonParseResult result;
  // The value type frees its tree recursively: bound the nesting before building one.
  if (auto tooDeep = lattice::CheckJsonDepth(text)) {
    result.Error = std::move(*tooDeep);
    return result;
  }
  DocumentBuilder builder;
  // The last two flags reject text after the document and let comments in the input pass.
  const bool ok = nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, true, true);
  if (!ok) {
    // A duplicate key stops the parse without a parse_error event, so it is looked at before
    // message.
    result.Error = !builder.duplicate.empty()
                       ? "the key \"" + builder.duplicate + "\" is given twice"
                       : (builder.message.empty() ? "not valid JSON" : builder.message);
    return result;
  }
  result.Ok = true;
  result.Value = std::move(builder.root);
  return result;
}

}  // namespace content
