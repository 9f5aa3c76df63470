#include "engine/platform/web/web_platform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_system.h"
#include "engine/log.h"
#include "engine/platform/canvas_point.h"
#include "engine/platform/gl/gl_renderer.h"
#include "engine/platform/render_scale.h"
#include "engine/platform/web/web_audio_device.h"
#include "engine/platform/window_events.h"
#include "engine/preferences.h"
#include "engine/world.h"

namespace engine {
namespace {

constexpr const char* DATA_FOLDER = "/data";
#ifdef EMBER_WEB_ASSETS
constexpr const char* ASSETS_FOLDER = EMBER_WEB_ASSETS;
#else
constexpr const char* ASSETS_FOLDER = "/assets";
#endif
#ifdef EMBER_WEB_FONT
constexpr const char* FONT_FILE = EMBER_WEB_FONT;
#else
constexpr const char* FONT_FILE = "/fonts/DejaVuSans.ttf";
#endif
// The first frame, which has no frame before it, counts as one display refresh.
constexpr double FIRST_FRAME_MS = 1000.0 / 60.0;

// pagehide and pageshow have no html5.h registration; they reach the platform the same way.
using ShownFunction = void (*)(int, void*);
EM_JS(void, ember_listen_page_shown, (ShownFunction shown, void* platform), {
  const call = function(isShown) { wasmTable.get(shown)(isShown, platform); };
  window.addEventListener('pagehide', function() { call(0); });
  window.addEventListener('pageshow', function() { call(1); });
});

// The page's script keeps a quick copy of the store's file and writes the data folder back to
// IndexedDB (one write at a time; a request during a write runs once that one is done).
EM_JS(void, ember_sync_data_folder, (const char* storeFile), {
  if (Module.emberSyncDataFolder) Module.emberSyncDataFolder(UTF8ToString(storeFile));
});

// The page (and the benchmarks) can read the drawing buffer's pixels per CSS pixel.
EM_JS(void, ember_render_ratio_changed, (double ratio), { Module.emberRenderRatio = ratio; });

// The page takes its loading screen away on the first frame drawn.
EM_JS(void, ember_first_frame_shown, (), {
  if (Module.onFirstFrame) Module.onFirstFrame();
});

// The canvas element is looked up once; its rectangle is read at every pointer event, so a
// scroll, resize, rotation or moved layout is always current.
EM_JS(int, ember_find_canvas, (const char* selector), {
  Module.emberPointerCanvas = document.querySelector(UTF8ToString(selector));
  return Module.emberPointerCanvas ? 1 : 0;
});

EM_JS(void, ember_canvas_rect, (float* out), {
  const canvas = Module.emberPointerCanvas;
  const rect = canvas ? canvas.getBoundingClientRect() : { left: 0, top: 0, width: 0, height: 0 };
  const at = out >> 2;
  HEAPF32[at] = rect.left;
  HEAPF32[at + 1] = rect.top;
  HEAPF32[at + 2] = rect.width;
  HEAPF32[at + 3] = rect.height;
});

CanvasRect CurrentCanvasRect() {
  float rect[4] = {0, 0, 0, 0};
  ember_canvas_rect(rect);
  return {rect[0], rect[1], rect[2], rect[3]};
}

Vec2 ClientPoint(long x, long y) { return {static_cast<float>(x), static_cast<float>(y)}; }

}  // namespace

std::filesystem::path WebPlatform::DataFolder() { return DATA_FOLDER; }

std::filesystem::path WebPlatform::AssetsFolder() { return ASSETS_FOLDER; }

WebPlatform::WebPlatform(World& world) : world_(world) {}

Result<std::unique_ptr<WebPlatform>> WebPlatform::Open(World& world, const WebPlatformSettings& settings) {
  std::unique_ptr<WebPlatform> platform(new WebPlatform(world));
  if (Result<void> ready = platform->Init(settings); !ready) return Error{ready.error()};
  return platform;
}

WebPlatform::~WebPlatform() {
  emscripten_html5_remove_all_event_listeners();
  if (renderer_) world_.SetRenderer(nullptr);
  world_.audio().SetDevice(nullptr);
  renderer_.reset();
  if (context_ != 0) emscripten_webgl_destroy_context(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(context_));
}

Result<void> WebPlatform::Init(const WebPlatformSettings& settings) {
  canvas_ = settings.canvas;
  if (ember_find_canvas(canvas_.c_str()) == 0) {
    return Error{"WebPlatform: the page has no element \"" + canvas_ + "\" for the game's canvas"};
  }
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = EM_FALSE;
  attributes.depth = EM_TRUE;
  attributes.stencil = EM_FALSE;
  // At a phone's pixel ratio the edges are fine without it, and it would cost every frame.
  attributes.antialias = EM_FALSE;
  attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(canvas_.c_str(), &attributes);
  if (context <= 0) {
    return Error{"WebPlatform: the canvas \"" + canvas_ + "\" offers no WebGL 2 context (error " +
                 std::to_string(context) + "); the game needs WebGL 2"};
  }
  context_ = static_cast<std::intptr_t>(context);
  emscripten_webgl_make_context_current(context);

  Result<std::unique_ptr<GlRenderer>> renderer = GlRenderer::Create(FONT_FILE);
  if (!renderer) {
    return Error{"WebPlatform: " + renderer.error()};
  }
  renderer_ = std::move(renderer).value();
  events_ = std::make_unique<WindowEvents>(world_);
  renderScale_ = RenderScale(static_cast<float>(emscripten_get_device_pixel_ratio()));
  UpdateGeometry();
  world_.SetRenderer(renderer_.get());
  InstallInputHandlers();
  if (settings.sound) world_.audio().SetDevice(std::make_unique<WebAudioDevice>());
  return {};
}

void WebPlatform::InstallInputHandlers() {
  const char* canvas = canvas_.c_str();
  // Every touch handler returns true: the browser then neither scrolls, zooms nor shows a
  // menu, and makes no mouse events of its own out of the touches.
  auto touch = [](int type, const EmscriptenTouchEvent* e, void* self) -> EM_BOOL {
    auto& platform = *static_cast<WebPlatform*>(self);
    const CanvasRect canvas = CurrentCanvasRect();
    for (int i = 0; i < e->numTouches; ++i) {
      const EmscriptenTouchPoint& t = e->touches[i];
      if (!t.isChanged) continue;
      const Vec2 buffer = ClientToBuffer(ClientPoint(t.clientX, t.clientY), canvas, platform.bufferSize_);
      const Vec2 at{buffer.x / platform.bufferSize_.x, buffer.y / platform.bufferSize_.y};
      switch (type) {
        case EMSCRIPTEN_EVENT_TOUCHSTART: platform.events_->FingerDown(t.identifier, at); break;
        case EMSCRIPTEN_EVENT_TOUCHMOVE: platform.events_->FingerMove(t.identifier, at); break;
        default: platform.events_->FingerUp(t.identifier, at); break;  // end and cancel
      }
    }
    return EM_TRUE;
  };
  emscripten_set_touchstart_callback(canvas, this, EM_TRUE, touch);
  emscripten_set_touchmove_callback(canvas, this, EM_TRUE, touch);
  emscripten_set_touchend_callback(canvas, this, EM_TRUE, touch);
  emscripten_set_touchcancel_callback(canvas, this, EM_TRUE, touch);

  // Pressed on the canvas; moves and the release anywhere on the page, so that a drag ending
  // outside the canvas still ends.
  auto mouse = [](int type, const EmscriptenMouseEvent* e, void* self) -> EM_BOOL {
    auto& platform = *static_cast<WebPlatform*>(self);
    const Vec2 at = ClientToBuffer(ClientPoint(e->clientX, e->clientY), CurrentCanvasRect(), platform.bufferSize_);
    switch (type) {
      case EMSCRIPTEN_EVENT_MOUSEDOWN:
        if (e->button == 0) platform.events_->MouseButton(true, at);
        return EM_TRUE;
      case EMSCRIPTEN_EVENT_MOUSEUP:
        if (e->button == 0) platform.events_->MouseButton(false, at);
        return EM_FALSE;
      default:
        platform.events_->MouseMove(at);
        return EM_FALSE;
    }
  };
  emscripten_set_mousedown_callback(canvas, this, EM_TRUE, mouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, mouse);
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, mouse);

  emscripten_set_resize_callback(
      EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, [](int, const EmscriptenUiEvent*, void* self) -> EM_BOOL {
        static_cast<WebPlatform*>(self)->geometryChanged_ = true;
        return EM_FALSE;
      });

  // A hidden or left page pauses like a window that lost its focus. The frame that hands the
  // pause to the world runs at once: a hidden page gets no more animation frames, and its
  // sound must stop now, not when it comes back.
  emscripten_set_visibilitychange_callback(
      this, EM_FALSE, [](int, const EmscriptenVisibilityChangeEvent* e, void* self) -> EM_BOOL {
        auto& platform = *static_cast<WebPlatform*>(self);
        platform.events_->MinimizedChanged(e->hidden != 0);
        platform.PauseChanged();
        return EM_FALSE;
      });
  ember_listen_page_shown(
      [](int shown, void* self) {
        auto& platform = *static_cast<WebPlatform*>(self);
        platform.events_->FocusChanged(shown != 0);
        platform.PauseChanged();
      },
      this);
}

void WebPlatform::PauseChanged() {
  if (events_->paused()) {
    Tick(emscripten_get_now());
  } else {
    lastFrameMs_ = -1;  // the time away is no frame time
    renderScale_.Forget();
  }
}

void WebPlatform::UpdateGeometry() {
  geometryChanged_ = false;
  double cssWidth = 0, cssHeight = 0;
  emscripten_get_element_css_size(canvas_.c_str(), &cssWidth, &cssHeight);
  if (cssWidth < 1 || cssHeight < 1) return;  // not laid out yet; the screen keeps its size
  renderScale_.SetDeviceRatio(static_cast<float>(emscripten_get_device_pixel_ratio()));
  const double ratio = renderScale_.ratio();
  ember_render_ratio_changed(ratio);
  const int width = std::max(1, static_cast<int>(std::lround(cssWidth * ratio)));
  const int height = std::max(1, static_cast<int>(std::lround(cssHeight * ratio)));
  emscripten_set_canvas_element_size(canvas_.c_str(), width, height);
  const Vec2 pixels{static_cast<float>(width), static_cast<float>(height)};
  bufferSize_ = pixels;
  // Pointer positions arrive in buffer pixels already (ClientToBuffer).
  events_->SetGeometry(pixels, pixels);
  world_.SetScreenSize(pixels);
}

void WebPlatform::Run(std::function<void()> beforeFrame) {
  beforeFrame_ = std::move(beforeFrame);
  emscripten_request_animation_frame_loop(
      [](double nowMs, void* self) -> EM_BOOL {
        auto& platform = *static_cast<WebPlatform*>(self);
        platform.Tick(nowMs);
        return platform.world_.quitRequested() ? EM_FALSE : EM_TRUE;
      },
      this);
}

void WebPlatform::Tick(double nowMs) {
  const bool measured = lastFrameMs_ >= 0;
  const double elapsedMs = measured ? std::max(0.0, nowMs - lastFrameMs_) : FIRST_FRAME_MS;
  lastFrameMs_ = nowMs;
  if (world_.quitRequested()) return;
  // Several fixed steps a drawn frame (a test's speed) is not the display's pace.
  if (measured && fixedFrames_ == 1 && !events_->paused() && renderScale_.AddFrame(elapsedMs)) geometryChanged_ = true;
  if (geometryChanged_) UpdateGeometry();
  // Once the world has taken the pause (it is delivered at a frame's start), frames stop
  // until the page is back.
  if (events_->paused() && world_.applicationPaused()) return;
  if (fixedSeconds_ <= 0) {
    Frame(static_cast<float>(elapsedMs / 1000.0));
  } else {
    for (int i = 1; i <= fixedFrames_ && !world_.quitRequested(); ++i) {
      world_.SetRenderer(i == fixedFrames_ ? renderer_.get() : nullptr);
      Frame(fixedSeconds_);
    }
  }
  if (!firstFrameShown_) {
    firstFrameShown_ = true;
    ember_first_frame_shown();
  }
}

void WebPlatform::Frame(float seconds) {
  if (beforeFrame_) beforeFrame_();
  world_.Frame(seconds);
  SyncDataFolderIfCommitted();
}

void WebPlatform::SetFixedStep(float seconds, int frames) {
  fixedSeconds_ = std::max(0.0f, seconds);
  fixedFrames_ = std::max(1, frames);
}

void WebPlatform::SyncDataFolderIfCommitted() {
  const std::uint64_t commits = world_.preferences().commitCount();
  if (commits == syncedCommits_) return;
  syncedCommits_ = commits;
  ember_sync_data_folder(world_.preferences().file().c_str());
}

}  // namespace engine
