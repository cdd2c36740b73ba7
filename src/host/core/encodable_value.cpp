/*
 * Reads, orders and compares channel values by the alternative they hold. The alternative's index
 * is compared first, and only equal indexes lead to a visit of the contents, which recurses
 * through lists and maps. That order is what lets a value serve as a map key, and FindKey() relies
 * on it.
 */
#include "encodable_value.h"

#include <algorithm>
#include <type_traits>

namespace ravok::host {

std::optional<bool> EncodableValue::AsBool() const {
  if (const bool* value = std::get_if<bool>(&value_)) return *value;
  return std::nullopt;
}

std::optional<int64_t> EncodableValue::AsInteger() const {
  if (const int32_t* value = std::get_if<int32_t>(&value_)) return *value;
  if (const int64_t* value = std::get_if<int64_t>(&value_)) return *value;
  return std::nullopt;
}

bool operator<(const EncodableValue& a, const EncodableValue& b) {
  // Different alternatives never compare by content: a 32-bit 5 sorts before a 64-bit 1, since its
  // index is 2 against 3.
  if (a.index() != b.index()) return a.index() < b.index();
  return std::visit(
      [&b](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b.variant());
        if constexpr (std::is_same_v<T, std::monostate>) {
          return false;
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                              [](const auto& l, const auto& r) { return l < r; });
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](const auto& l, const auto& r) {
            // Entries order by key, and by value only when neither key is less than the other.
            return l.first < r.first || (!(r.first < l.first) && l.second < r.second);
          });
        } else {
          return x < y;
        }
      },
      a.variant());
}

bool operator==(const EncodableValue& a, const EncodableValue& b) {
  // The widths matter here too: a 32-bit 1 is not equal to a 64-bit 1.
  if (a.index() != b.index()) return false;
  return std::visit(
      [&b](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b.variant());
        if constexpr (std::is_same_v<T, std::monostate>) {
          return true;
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                            [](const auto& l, const auto& r) { return l == r; });
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                            [](const auto& l, const auto& r) { return l.first == r.first && l.second == r.second; });
        } else {
          return x == y;
        }
      },
      a.variant());
}

const EncodableValue* FindKey(const EncodableMap& map, std::string_view key) {
  // The text is wrapped as a string value, so a key of another alternative is never found.
  auto it = map.find(EncodableValue(key));
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace ravok::host
