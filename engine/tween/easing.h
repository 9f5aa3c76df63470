#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace engine {

enum class Ease {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  OutBack,
  OutBounce,
  InBounce,
  InOutSine,
};

inline constexpr std::array ALL_EASES = {
    Ease::Linear,    Ease::InQuad,   Ease::OutQuad,    Ease::InOutQuad,
    Ease::InCubic,   Ease::OutCubic, Ease::InOutCubic, Ease::OutBack,
    Ease::OutBounce, Ease::InBounce, Ease::InOutSine,
};

// Maps progress t to eased progress. t is clamped to [0, 1]; 0 and 1 map exactly to 0 and 1, so
// a tween always ends on its target. OutBack overshoots 1 on the way.
float ApplyEase(Ease ease, float t);

// Names as written in scene data: the enumerator's name ("Linear", "OutBounce", ...).
std::optional<Ease> EaseFromName(std::string_view name);
std::string_view EaseName(Ease ease);

}  // namespace engine
