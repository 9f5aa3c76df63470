#pragma once

#include "app/options.h"

namespace emberchef {

// The game in a window: boots it and plays until the window closes, frames at the display's
// rate with real frame times. With --screenshot it runs --frames frames of 1/60 s instead,
// with the pointer scripted by --input, saves the last frame as a PNG and exits; that works
// without a display (SDL's offscreen driver). When no window can open, the game plays
// headless with the built-in player. Returns the process exit code.
int RunWindowed(const Options& options);

}  // namespace emberchef
