#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pagewick {

// Z85 text of data whose length is a multiple of four; nullopt otherwise.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> data);

}  // namespace pagewick
