// Text quoted for a one-line message.
#pragma once

#include <string>
#include <string_view>

namespace drune::platform {

// `text` in single quotes, with control bytes shown as \xNN: a NUL or a line
// break in an argument must not break the message's line.
std::string QuotedForMessage(std::string_view text);

}  // namespace drune::platform
