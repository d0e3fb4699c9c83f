/*
 * Turns parsed JSON values into typed values and words the complaint when one does not fit. The
 * readers share one contract: the Place says where the value stands, the result goes to out only
 * on success, and a false return means out was left as it was. ReadVec2 builds on ReadFixed, and
 * problems go through Place::Fail into the Sink that the Place carries.
 */
#include "tools/content/content_reader.h"

#include "engine/fixed/fixed_parse.h"

namespace content {

// An unknown path gives an empty kind, which ReadAssetRef takes to mean that the content has no
// such asset.
std::string AssetIndex::KindOf(std::string_view path) const {
  const auto found = kinds.find(path);
  return found == kinds.end() ? std::string() : found->second;
}

// Returns false in every case, so a reader can report and give up in one return statement. The
// message runs from the widest place to the narrowest, as in "maps/a.json: object 1: position:
// missing", and empty parts are left out. Without a Sink the text is dropped but the result is
// still false.
bool Place::Fail(std::string_view field, std::string_view problem) const {
  std::string line = File + ": ";
  if (!Object.empty()) line += Object + ": ";
  if (!field.empty()) line += std::string(field) + ": ";
  line += problem;
  if (Sink != nullptr) Sink->Add(std::move(line));
  return false;
}

bool ReadFixed(const Place& place, std::string_view field, const JsonValue& value, lattice::Fixed& out) {
  // Numbers are written as numbers or as decimal texts ("0.25"); both are parsed exactly.
  if (!value.IsNumber() && !value.IsString())
    return place.Fail(field, "expected a number, found " + value.Describe());
  // An overflowing integer still carries its digits in Text, so the message can quote the number
  // as it was written.
  if (value.IntegerOverflow) return place.Fail(field, value.Text + " is too large");
  const lattice::FixedParseResult parsed = lattice::ParseFixed(value.Text);
  if (!parsed.Ok) return place.Fail(field, "'" + value.Text + "' is not a decimal number: " + parsed.Error);
  out = parsed.Value;
  return true;
}

bool ReadVec2(const Place& place, std::string_view field, const JsonValue& value, lattice::FixedVec2& out) {
  if (!value.IsArray() || value.Items.size() != 2) {
    return place.Fail(field, "expected a position [x, y], found " + value.Describe());
  }
  // Reads into a local first: for [1, true] the x reads well and the y fails, and out must not end
  // up with half a position.
  lattice::FixedVec2 v;
  if (!ReadFixed(place, field, value.Items[0], v.X) || !ReadFixed(place, field, value.Items[1], v.Y))
    return false;
  out = v;
  return true;
}

bool ReadBool(const Place& place, std::string_view field, const JsonValue& value, bool& out) {
  if (!value.IsBool()) return place.Fail(field, "expected true or false, found " + value.Describe());
  out = value.Boolean;
  return true;
}

bool ReadText(const Place& place, std::string_view field, const JsonValue& value, std::string& out) {
  if (!value.IsString()) return place.Fail(field, "expected a text, found " + value.Describe());
  out = value.Text;
  return true;
}

// Both bounds are inclusive. The overflow test comes first because Integer does not hold the
// written number when IntegerOverflow is set.
bool ReadInteger(const Place& place, std::string_view field, const JsonValue& value, int64_t min, int64_t max,
                 int64_t& out) {
  if (!value.IsInteger() || value.IntegerOverflow) {
    return place.Fail(field, "expected a whole number, found " + value.Describe());
  }
  if (value.Integer < min || value.Integer > max) {
    return place.Fail(field, value.Text + " is outside " + std::to_string(min) + ".." + std::to_string(max));
  }
  out = value.Integer;
  return true;
}

bool ReadAssetRef(const Place& place, std::string_view field, const JsonValue& value,
                  const std::vector<std::string>& kinds, lattice::AssetRef& out, std::string* path) {
  // Null and the empty text both mean "no asset" and count as success, so a caller that requires
  // an asset has to test the reference itself.
  if (value.IsNull() || (value.IsString() && value.Text.empty())) {
    out = {};
    if (path != nullptr) path->clear();
    return true;
  }
  if (!value.IsString()) return place.Fail(field, "expected an asset path, found " + value.Describe());
  const std::string kind = place.Index != nullptr ? place.Index->KindOf(value.Text) : std::string();
  if (kind.empty()) return place.Fail(field, "'" + value.Text + "' is not an asset of the content");
  if (kind == AssetIndex::BROKEN) return false;  // that file's own problem is reported
  // An empty kinds list accepts an asset of any kind. Otherwise one match is enough, and the loop
  // also joins the names for the message: {"A", "B"} becomes "A or B".
  if (!kinds.empty()) {
    bool fits = false;
    std::string wanted;
    for (const std::string& k : kinds) {
      fits = fits || k == kind;
      wanted += (wanted.empty() ? "" : " or ") + k;
    }
    if (!fits) return place.Fail(field, "'" + value.Text + "' is a " + kind + ", not a " + wanted);
  }
  out = lattice::AssetRef::FromPath(value.Text);
  if (path != nullptr) *path = value.Text;
  return true;
}

}  // namespace content
