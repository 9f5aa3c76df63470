#define SDL_MAIN_HANDLED
#include "engine/platform/desktop/desktop_platform.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/log.h"
#include "engine/platform/gl/gl_functions.h"
#include "engine/platform/gl/gl_info.h"
#include "engine/platform/gl/gl_renderer.h"
#include "engine/platform/desktop/sdl_audio_device.h"
#include "engine/platform/desktop/sdl_library.h"
#include "engine/platform/window_events.h"
#include "engine/world.h"

namespace engine {
namespace {

constexpr const char* FONT_NAME = "DejaVuSans.ttf";
constexpr const char* SYSTEM_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// How much of the usable screen height a window may take before it shrinks to fit.
constexpr float MOST_OF_THE_SCREEN = 0.9f;

// Beside the program first (an installed game), then the build's copy, then the system's.
std::filesystem::path FindFont() {
  std::vector<std::filesystem::path> candidates;
  if (char* base = sdl().SDL_GetBasePath()) {
    candidates.push_back(std::filesystem::path(base) / "fonts" / FONT_NAME);
    sdl().SDL_free(base);
  }
#ifdef EMBER_FONT_FILE
  candidates.emplace_back(EMBER_FONT_FILE);
#endif
  candidates.emplace_back(SYSTEM_FONT);
  for (const auto& file : candidates) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(file, ignored)) return file;
  }
  return candidates.back();
}

void SetContextAttributes(int samples) {
  sdl().SDL_GL_ResetAttributes();
  sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  sdl().SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  sdl().SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  sdl().SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  sdl().SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  sdl().SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  sdl().SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
  sdl().SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 0 ? samples : 0);
}

// SDL's video and the GL driver come up with the first window and stay for the life of the
// process: loading and unloading Mesa for every window is slow, and what it allocates would be
// left behind by each unload.
Result<void> StartVideoOnce() {
  static bool up = false;
  if (up) return {};
  if (sdl().SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Error{sdl().SDL_GetError()};
  up = true;
  return {};
}

// The GL driver allocates and frees the same working memory for every draw (a software
// renderer its transformed vertices and binned triangles). With the C library's defaults the
// freed top of the heap goes back to the system each time and comes back as fresh pages,
// faulted in one by one: that measured half of a software-rendered frame's main-thread time.
// Kept for reuse instead; the heap then stays at its high-water mark.
void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  static bool done = false;
  if (done) return;
  done = true;
  constexpr int TRIM_ABOVE_BYTES = 64 << 20;
  // Setting the trim threshold fixes the mmap threshold too, which would then stay at its
  // 128 KiB start; large blocks come from the heap as well, up to the most it would grow to.
  constexpr int MAP_FROM_BYTES = 32 << 20;
  mallopt(M_TRIM_THRESHOLD, TRIM_ABOVE_BYTES);
  mallopt(M_MMAP_THRESHOLD, MAP_FROM_BYTES);
#endif
}

void KeepGlDriverLoaded() {
  static bool loaded = false;
  if (!loaded) loaded = sdl().SDL_GL_LoadLibrary(nullptr) == 0;
}

}  // namespace

struct DesktopPlatform::Sdl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;

  // A window with its OpenGL ES 3.0 context, current, or SDL's reason.
  Result<void> Create(const std::string& title, int width, int height, int samples) {
    SetContextAttributes(samples);
    window = sdl().SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window != nullptr) context = sdl().SDL_GL_CreateContext(window);
    if (context == nullptr) {
      Error error{sdl().SDL_GetError()};
      CloseWindow();
      return error;
    }
    sdl().SDL_GL_MakeCurrent(window, context);
    // The driver's functions are the same for every context of the process: found once.
    static bool found = false;
    if (!found) {
      if (Result<void> functions = LoadGlFunctions(sdl().SDL_GL_GetProcAddress); !functions) {
        CloseWindow();
        return functions;
      }
    }
    found = true;
    return {};
  }

  void CloseWindow() {
    if (context != nullptr) sdl().SDL_GL_DeleteContext(context);
    if (window != nullptr) sdl().SDL_DestroyWindow(window);
    context = nullptr;
    window = nullptr;
  }
};

DesktopPlatform::DesktopPlatform(World& world) : world_(world), sdl_(std::make_unique<Sdl>()) {}

Result<std::unique_ptr<DesktopPlatform>> DesktopPlatform::Open(World& world, const PlatformSettings& settings) {
  std::unique_ptr<DesktopPlatform> platform(new DesktopPlatform(world));
  if (Result<void> ready = platform->Init(settings); !ready) return Error{ready.error()};
  return platform;
}

DesktopPlatform::~DesktopPlatform() {
  if (renderer_) world_.SetRenderer(nullptr);
  // The sound card goes before SDL does; what plays goes on on the silent device.
  if (soundCard_) world_.audio().SetDevice(nullptr);
  renderer_.reset();  // its GL objects need the context
  sdl_->CloseWindow();
}

Result<void> DesktopPlatform::Init(const PlatformSettings& settings) {
  if (Result<void> library = LoadSdlLibrary(); !library) return Error{"DesktopPlatform: " + library.error()};
  sdl().SDL_SetMainReady();
  // The first finger and the left button are one pointer; SDL must not echo one as the other.
  sdl().SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  sdl().SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (const Result<void> video = StartVideoOnce(); !video) {
    if (!settings.allowOffscreen) {
      return Error{"DesktopPlatform: no display: " + video.error()};
    }
    sdl().SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (const Result<void> offscreen = StartVideoOnce(); !offscreen) {
      return Error{"DesktopPlatform: no display (" + video.error() + ") and no offscreen rendering: " +
                   offscreen.error()};
    }
  }
  videoDriver_ = sdl().SDL_GetCurrentVideoDriver() != nullptr ? sdl().SDL_GetCurrentVideoDriver() : "";
  if (videoDriver_ == "offscreen" && !settings.allowOffscreen) {
    return Error{"DesktopPlatform: no display (SDL found only its offscreen driver; set SDL_VIDEODRIVER=offscreen to "
                 "render without one)"};
  }

  int width = std::max(1, settings.width), height = std::max(1, settings.height);
  SDL_Rect usable{};
  if (videoDriver_ != "offscreen" && sdl().SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0 &&
      static_cast<float>(height) > static_cast<float>(usable.h) * MOST_OF_THE_SCREEN) {
    const float shrink = static_cast<float>(usable.h) * MOST_OF_THE_SCREEN / static_cast<float>(height);
    width = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * shrink)));
    height = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * shrink)));
  }

  KeepFreedMemoryForReuse();
  KeepGlDriverLoaded();
  // Plain first: that tells whether the GPU is a real one. On the CPU anti-aliasing would cost
  // about a third of every frame, so only a real GPU gets a second, multisampled window.
  Result<void> opened = sdl_->Create(settings.title, width, height, 0);
  if (opened && settings.multisample > 0 && !IsSoftwareRasterizer()) {
    sdl_->CloseWindow();
    if (!sdl_->Create(settings.title, width, height, settings.multisample)) {
      opened = sdl_->Create(settings.title, width, height, 0);
    }
  }
  if (!opened) {
    return Error{"DesktopPlatform: no OpenGL ES 3.0 window on \"" + videoDriver_ + "\": " + opened.error()};
  }
  if (!settings.vsync || sdl().SDL_GL_SetSwapInterval(1) != 0) sdl().SDL_GL_SetSwapInterval(0);
  SDL_DisplayMode mode{};
  if (sdl().SDL_GetCurrentDisplayMode(std::max(0, sdl().SDL_GetWindowDisplayIndex(sdl_->window)), &mode) == 0 &&
      mode.refresh_rate > 0) {
    displaySeconds_ = 1.0f / static_cast<float>(mode.refresh_rate);
  }

  Result<std::unique_ptr<GlRenderer>> renderer = GlRenderer::Create(FindFont());
  if (!renderer) {
    return Error{"DesktopPlatform: " + renderer.error()};
  }
  renderer_ = std::move(renderer).value();
  events_ = std::make_unique<WindowEvents>(world_);
  UpdateGeometry();
  world_.SetRenderer(renderer_.get());
  if (settings.sound) OpenSound();
  return {};
}

void DesktopPlatform::OpenSound() {
  if (const Result<void> output = SdlAudioDevice::OutputAvailable(); !output) {
    Log::Info("DesktopPlatform: " + output.error() + "; the game plays without sound");
    return;
  }
  // A device that then fails to open is reported by the audio system, which stays silent.
  world_.audio().SetDevice(std::make_unique<SdlAudioDevice>());
  soundCard_ = dynamic_cast<SdlAudioDevice*>(&world_.audio().device()) != nullptr;
}

Vec2 DesktopPlatform::drawableSize() const {
  int w = 0, h = 0;
  sdl().SDL_GL_GetDrawableSize(sdl_->window, &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

void DesktopPlatform::UpdateGeometry() {
  int w = 0, h = 0;
  sdl().SDL_GetWindowSize(sdl_->window, &w, &h);
  const Vec2 drawable = drawableSize();
  events_->SetGeometry({static_cast<float>(w), static_cast<float>(h)}, drawable);
  // A minimised window may report nothing; the screen keeps its last size then.
  if (drawable.x >= 1.0f && drawable.y >= 1.0f) world_.SetScreenSize(drawable);
}

void DesktopPlatform::PumpEvents() {
  SDL_Event e;
  while (sdl().SDL_PollEvent(&e) != 0) {
    switch (e.type) {
      case SDL_QUIT:
        events_->QuitRequested();
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        events_->MinimizedChanged(true);
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        events_->MinimizedChanged(false);
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED: events_->FocusChanged(true); break;
          case SDL_WINDOWEVENT_FOCUS_LOST: events_->FocusChanged(false); break;
          case SDL_WINDOWEVENT_MINIMIZED: events_->MinimizedChanged(true); break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED: events_->MinimizedChanged(false); break;
          default: break;
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
          events_->MouseButton(e.type == SDL_MOUSEBUTTONDOWN,
                               {static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
        }
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID) {
          events_->MouseMove({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
        }
        break;
      case SDL_FINGERDOWN:
        events_->FingerDown(e.tfinger.fingerId, {e.tfinger.x, e.tfinger.y});
        break;
      case SDL_FINGERUP:
        events_->FingerUp(e.tfinger.fingerId, {e.tfinger.x, e.tfinger.y});
        break;
      case SDL_FINGERMOTION:
        events_->FingerMove(e.tfinger.fingerId, {e.tfinger.x, e.tfinger.y});
        break;
      default:
        break;
    }
  }
  UpdateGeometry();
}

void DesktopPlatform::SetDrawing(bool drawing) {
  drawing_ = drawing;
  world_.SetRenderer(drawing ? renderer_.get() : nullptr);
}

void DesktopPlatform::Present() { sdl().SDL_GL_SwapWindow(sdl_->window); }

void DesktopPlatform::Step(float seconds) {
  PumpEvents();
  world_.Frame(seconds);
  Present();
}

Image DesktopPlatform::StepAndCapture(float seconds) {
  const bool drawing = drawing_;
  SetDrawing(true);
  renderer_->CaptureNextFrame();
  Step(seconds);
  SetDrawing(drawing);
  std::optional<Image> frame = renderer_->TakeCapture();
  return frame ? std::move(*frame) : Image{};
}

void DesktopPlatform::Run() {
  const auto frequency = static_cast<double>(sdl().SDL_GetPerformanceFrequency());
  Uint64 last = sdl().SDL_GetPerformanceCounter();
  while (!world_.quitRequested()) {
    PumpEvents();
    if (world_.quitRequested()) break;
    // Once the world has taken the pause (it is delivered at a frame's start), frames stop
    // until the window is back.
    if (events_->paused() && world_.applicationPaused()) {
      sdl().SDL_WaitEventTimeout(nullptr, 100);
      last = sdl().SDL_GetPerformanceCounter();
      continue;
    }
    const Uint64 start = sdl().SDL_GetPerformanceCounter();
    const auto seconds = static_cast<float>(static_cast<double>(start - last) / frequency);
    last = start;
    world_.Frame(seconds);
    Present();
    // Where the swap does not wait for the display (no vsync, offscreen), wait here instead.
    const auto spent = static_cast<float>(static_cast<double>(sdl().SDL_GetPerformanceCounter() - start) / frequency);
    if (spent < displaySeconds_ * 0.9f) {
      sdl().SDL_Delay(static_cast<Uint32>((displaySeconds_ - spent) * 1000.0f));
    }
  }
}

}  // namespace engine
