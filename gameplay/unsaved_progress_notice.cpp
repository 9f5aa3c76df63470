#include "gameplay/unsaved_progress_notice.h"

#include <limits>
#include <string>

#include "engine/object.h"
#include "engine/preferences.h"
#include "engine/ui/ui_canvas.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_rect.h"
#include "engine/world.h"

ENGINE_REGISTER_COMPONENT(UnsavedProgressNotice);

UnsavedProgressNotice& UnsavedProgressNotice::AddTo(engine::World& world) {
  engine::Object& root = world.CreateObject("UnsavedProgressNotice");
  root.KeepAlive();
  auto& canvas = root.AddComponent<engine::UiCanvas>();
  canvas.SetSortOrder(std::numeric_limits<int>::max());
  // Sized like the level screens: readable in every window shape.
  canvas.SetMinimumHeight(MINIMUM_HEIGHT);

  engine::Object& line = world.CreateObject("Line", &root.node());
  auto& rect = line.AddComponent<engine::UiRect>();
  rect.SetAnchor(engine::UiAnchor{{0, 1}, {1, 1}});
  rect.SetPivot({0.5f, 1});
  rect.SetPosition({0, -24});
  rect.SetSize({-48, 110});
  // A dark band under the red words, so they read over any scene.
  line.AddComponent<engine::UiImage>().SetColor({0.03f, 0.0f, 0.0f, 0.95f});
  auto& label = line.AddComponent<engine::UiLabel>();
  label.SetText(std::string(TEXT));
  label.SetColor({1, 0.15f, 0.1f, 1});
  label.SetFontSize(40);
  label.SetAlignment(engine::TextAlignment::Center);
  line.SetActive(false);

  auto& notice = root.AddComponent<UnsavedProgressNotice>();
  notice.line_ = line.ref();
  return notice;
}

void UnsavedProgressNotice::OnFrame() {
  // One string check a frame; the line changes only when the store's state does.
  const bool unsaved = !world().preferences().unsavedReason().empty();
  if (unsaved == shown_) return;
  shown_ = unsaved;
  if (engine::Object* line = line_.get()) line->SetActive(unsaved);
}
