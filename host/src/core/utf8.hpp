// The one UTF-8 validator of the host: the wire reader, the display texts and the asset paths use it.
#pragma once

#include <cstddef>
#include <string_view>

namespace pagewick {

// Length of the valid UTF-8 sequence at text[i], or 0 when the byte there starts none (no
// overlong forms, no surrogates, nothing above U+10FFFF).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

}  // namespace pagewick
