/*
 * Loads the SDL2 shared library at run time and fills a table with its functions. LoadSdlLibrary
 * runs Open once; `loaded` is set only when every function was found, and otherwise `loadError`
 * holds the reason for later calls.
 */
#include "engine/platform/desktop/sdl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace engine {
namespace {

SdlLibrary library;
const SdlLibrary* loaded = nullptr;
std::string loadError;

void Open() {
  void* handle = ::dlopen(SDL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror may return null, which must not reach std::string.
    const char* why = ::dlerror();
    loadError = std::string("cannot load SDL2 (") + (why != nullptr ? why : SDL_LIBRARY) +
                "; the package libsdl2-2.0-0 provides it)";
    return;
  }
#define EMBER_SDL_FIND(name)                                                                           \
  library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, #name));                     \
  if (library.name == nullptr) {                                                                       \
    loadError = std::string("\"") + SDL_LIBRARY + "\" has no function " #name " (an older SDL2 than the game needs)"; \
    return;                                                                                            \
  }
  // Stops at the first missing function, leaving the table partly filled and `loaded` null.
  EMBER_SDL_FUNCTIONS(EMBER_SDL_FIND)
#undef EMBER_SDL_FIND
  loaded = &library;  // the handle stays open for the life of the process
}

}  // namespace

Result<void> LoadSdlLibrary() {
  static std::once_flag once;
  // Threads arriving together wait here until Open has finished.
  std::call_once(once, Open);
  if (loaded == nullptr) return Error{loadError};
  return {};
}

const SdlLibrary& sdl() { return library; }

}  // namespace engine
