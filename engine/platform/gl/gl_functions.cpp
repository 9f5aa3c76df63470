/*
 * Looks up the desktop's GL functions by name and publishes them in the table the gl* macros use.
 */
#if !defined(__EMSCRIPTEN__)
#define EMBER_GL_FUNCTIONS_LOADER
#include "engine/platform/gl/gl_functions.h"

namespace engine {

GlFunctions glFunctions;

// Fills a local table first, so a failed lookup leaves glFunctions unchanged.
Result<void> LoadGlFunctions(void* (*find)(const char*)) {
  GlFunctions loaded;
#define EMBER_GL_FIND(type, name)                          \
  loaded.name = reinterpret_cast<type>(find(#name));       \
  if (loaded.name == nullptr) {                            \
    return Error{"the GL driver has no " #name};           \
  }
  EMBER_GL_FUNCTIONS(EMBER_GL_FIND)
#undef EMBER_GL_FIND
  glFunctions = loaded;
  return {};
}

}  // namespace engine
#endif
