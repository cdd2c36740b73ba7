#pragma once
// A one-line text form of channel values for the stand-in engine's script and log: null, true,
// false, integers (32-bit when they fit, else 64-bit; a trailing L forces 64 bits), "strings" (no
// escapes; a string runs to the next double quote), [lists] and {"maps": ...}, separated by commas.

#include <optional>
#include <string>
#include <string_view>

#include "core/encodable_value.h"

namespace ravok::host::test {

std::string ValueText(const ravok::host::EncodableValue& value);
std::optional<ravok::host::EncodableValue> ParseValueText(std::string_view text);

}  // namespace ravok::host::test
