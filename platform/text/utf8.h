// UTF-8, as scripts and the display's text input bring it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace drune::platform {

// Decodes one character at `pos` and moves past it; nothing for a malformed
// sequence (an overlong form, a surrogate, past U+10FFFF, cut short).
std::optional<char32_t> DecodeUtf8(std::string_view s, std::size_t& pos);

// Writes `cp` (at most U+10FFFF) as UTF-8 into `out`; how many bytes (1-4).
std::size_t EncodeUtf8(char32_t cp, unsigned char (&out)[4]);
// Appends `cp` (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace drune::platform
