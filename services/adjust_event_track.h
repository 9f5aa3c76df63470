#pragma once

#include <cstdint>
#include <string>

// Names a pre-configured attribution event by its text, matched against the identifiers of
// AdjustSDKManager's table. It declares no members: the text of every value is its decimal
// digits, so value 3 names the entry whose identifier is "3".
enum class AdjustEventTrack : std::int32_t {};

inline std::string ToString(AdjustEventTrack value) { return std::to_string(static_cast<std::int32_t>(value)); }
