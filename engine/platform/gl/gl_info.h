#pragma once

#include <string>

namespace engine {

// What the current OpenGL context runs on, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
std::string GlRendererName();
// Whether the current context draws on the CPU (Mesa's llvmpipe, softpipe or swrast), where
// anti-aliasing costs a good part of the frame.
bool IsSoftwareRasterizer();

}  // namespace engine
