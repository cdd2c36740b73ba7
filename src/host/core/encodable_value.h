#pragma once
// The values that travel on the host's method channels: null, bool, 32-bit and 64-bit integers,
// double, UTF-8 string, list and map. The two integer widths stay apart (an opaque colour arrives as
// a 64-bit integer, a small one as a 32-bit integer), and so do "no value" and "not a map": readers
// ask for the alternative they accept and treat anything else as absent. Plain value type, no
// threads of its own; copying a value copies the whole tree.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ravok::host {

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;
using EncodableVariant =
    std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, EncodableList, EncodableMap>;

// Wraps the variant rather than deriving from it: the standard's comparison operators of a variant
// that holds lists of itself would have to compare themselves to find out whether they can compare.
class EncodableValue {
 public:
  EncodableValue() = default;
  EncodableValue(bool v) : value_(v) {}
  EncodableValue(int32_t v) : value_(v) {}
  EncodableValue(int64_t v) : value_(v) {}
  EncodableValue(double v) : value_(v) {}
  EncodableValue(std::string v) : value_(std::move(v)) {}
  // A string literal is a string, never the bool a pointer would convert to.
  EncodableValue(const char* text) : value_(std::string(text)) {}
  EncodableValue(std::string_view text) : value_(std::string(text)) {}
  EncodableValue(EncodableList v) : value_(std::move(v)) {}
  EncodableValue(EncodableMap v) : value_(std::move(v)) {}

  const EncodableVariant& variant() const { return value_; }
  std::size_t index() const { return value_.index(); }
  bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }

  // Null when the value is not of that alternative.
  const EncodableMap* AsMap() const { return std::get_if<EncodableMap>(&value_); }
  const EncodableList* AsList() const { return std::get_if<EncodableList>(&value_); }
  const std::string* AsString() const { return std::get_if<std::string>(&value_); }
  std::optional<bool> AsBool() const;
  // A 32-bit or a 64-bit integer, widened; empty for every other alternative (doubles included).
  std::optional<int64_t> AsInteger() const;

 private:
  EncodableVariant value_;
};

bool operator<(const EncodableValue& a, const EncodableValue& b);
bool operator==(const EncodableValue& a, const EncodableValue& b);

// The value under a string key of a map; null when the key is absent.
const EncodableValue* FindKey(const EncodableMap& map, std::string_view key);

}  // namespace ravok::host
