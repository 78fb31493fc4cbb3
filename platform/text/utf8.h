// UTF-8, as scripts and the display's text input bring it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace drune::platform {

// Decodes one character at `pos` and moves past it; nothing for a malformed
// sequence (an overlong form, a surrogate, past U+10FFFF, cut short).
std::optional<char32_t> DecodeUtf8(std::string_view s, std::size_t& pos);

}  // namespace drune::platform
