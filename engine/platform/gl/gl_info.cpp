/*
 * Reads the driver's renderer name and recognises the software ones by it.
 */
#include "engine/platform/gl/gl_info.h"

#include "engine/platform/gl/gl_functions.h"

namespace engine {

std::string GlRendererName() {
  // Null when no context is current; a std::string cannot be built from that.
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return name != nullptr ? name : "";
}

bool IsSoftwareRasterizer() {
  const std::string name = GlRendererName();
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (name.find(software) != std::string::npos) return true;
  }
  return false;
}

}  // namespace engine
