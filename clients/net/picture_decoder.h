#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/png.h"

namespace clients::net {

// Pixels larger than any profile picture; stops a crafted header from asking for gigabytes.
inline constexpr long long PICTURE_PIXEL_LIMIT = 4096LL * 4096LL;

// A JPEG or PNG picture as 8-bit RGBA, rows top to bottom. Nothing, with the reason in *error,
// for anything else or anything larger than the limit.
std::optional<engine::Image> DecodePicture(std::string_view bytes, std::string* error);

}  // namespace clients::net
