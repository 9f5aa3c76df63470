#pragma once

#include <SDL.h>

#include <string>

#include "engine/result.h"

namespace engine {

// SDL2's versioned name, as its runtime package installs it.
inline constexpr const char* SDL_LIBRARY = "libSDL2-2.0.so.0";

// Every SDL function the desktop backend calls.
#define EMBER_SDL_FUNCTIONS(X) \
  X(SDL_CloseAudioDevice) \
  X(SDL_CreateWindow) \
  X(SDL_Delay) \
  X(SDL_DestroyWindow) \
  X(SDL_GL_CreateContext) \
  X(SDL_GL_DeleteContext) \
  X(SDL_GL_GetDrawableSize) \
  X(SDL_GL_GetProcAddress) \
  X(SDL_GL_LoadLibrary) \
  X(SDL_GL_MakeCurrent) \
  X(SDL_GL_ResetAttributes) \
  X(SDL_GL_SetAttribute) \
  X(SDL_GL_SetSwapInterval) \
  X(SDL_GL_SwapWindow) \
  X(SDL_GetBasePath) \
  X(SDL_GetCurrentAudioDriver) \
  X(SDL_GetCurrentDisplayMode) \
  X(SDL_GetCurrentVideoDriver) \
  X(SDL_GetDisplayUsableBounds) \
  X(SDL_GetError) \
  X(SDL_GetNumAudioDevices) \
  X(SDL_GetPerformanceCounter) \
  X(SDL_GetPerformanceFrequency) \
  X(SDL_GetWindowDisplayIndex) \
  X(SDL_GetWindowSize) \
  X(SDL_InitSubSystem) \
  X(SDL_LockAudioDevice) \
  X(SDL_OpenAudioDevice) \
  X(SDL_PauseAudioDevice) \
  X(SDL_PollEvent) \
  X(SDL_QuitSubSystem) \
  X(SDL_SetHint) \
  X(SDL_SetMainReady) \
  X(SDL_UnlockAudioDevice) \
  X(SDL_WaitEventTimeout) \
  X(SDL_free)

// The SDL functions under their own names. SDL is opened when the first window or sound card
// is, rather than linked: a headless run maps neither it nor what it brings (X11, Wayland,
// PulseAudio, ALSA, D-Bus and their codecs, about fifty libraries), nor the GL driver.
struct SdlLibrary {
#define EMBER_SDL_POINTER(name) decltype(&::name) name = nullptr;
  EMBER_SDL_FUNCTIONS(EMBER_SDL_POINTER)
#undef EMBER_SDL_POINTER
};

// Opens SDL once per process (any later call answers the same), or says why it cannot (the
// library's name and the loader's words, or the function it lacks).
Result<void> LoadSdlLibrary();
// The library; only once LoadSdlLibrary has succeeded.
const SdlLibrary& sdl();

}  // namespace engine
