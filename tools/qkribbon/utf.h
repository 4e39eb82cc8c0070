// UTF-8 and UTF-16 conversions for command names and resource texts.
#pragma once

#include <string>

namespace qkrib {

// Throws std::runtime_error on a malformed sequence.
std::u16string Utf8ToUtf16(const std::string &s);
std::string Utf16ToUtf8(const std::u16string &s);

}  // namespace qkrib
