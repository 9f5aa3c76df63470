#pragma once

#include <string>
#include <string_view>

#include "engine/png.h"
#include "engine/result.h"

namespace clients::net {

// Pixels larger than any profile picture; stops a crafted header from asking for gigabytes.
inline constexpr long long PICTURE_PIXEL_LIMIT = 4096LL * 4096LL;

// A JPEG or PNG picture as 8-bit RGBA, rows top to bottom; the reason for anything else or
// anything larger than the limit.
engine::Result<engine::Image> DecodePicture(std::string_view bytes);

}  // namespace clients::net
