#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "framework/constant_manager.h"

namespace engine {
class Animator;
struct SceneInfo;
enum class LoadSceneMode;
}  // namespace engine

namespace com::bramblewick::utility {

// Changes scenes behind a full-screen fade. A request records its target and sets "FadeIn" on
// the fade animator of this object; the covering clip calls FadeOutComplete when the screen is
// covered, which loads the target (single mode); once a scene has loaded, "FadeOut" uncovers
// the screen. A request while a fade runs replaces the target.
class SceneManager : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<SceneManager>& t);

  // The fade animator on this object, looked up again whenever the one held is gone.
  engine::Animator* SceneFadeanimator();

  void LoadLevel(const std::string& levelName);
  void LoadLevel(std::int32_t levelIndex);
  // Called by the covering clip's end event; loads the pending target, if any.
  void FadeOutComplete();
  void ReLoadLevel();
  // The build index of the active scene.
  std::int32_t GetLevelIndex() const;
  // The next level scene: build index n = active + 1 while n is in the build and at most
  // TOTAL_GAME_LEVELS, else 1.
  void LoadNextLevel();

  LoadSceneType pendingType() const { return loadLevelType; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnLoadCallback(const engine::SceneInfo& scene, engine::LoadSceneMode sceneMode);
  void SetFadeTrigger(const char* trigger);

  engine::Ref<engine::Animator> sceneFadeanimator;
  // None until the first request by name; an empty name is a request like any other.
  std::optional<std::string> levelToLoadByName;
  std::int32_t levelToLoadByIndex = 0;
  LoadSceneType loadLevelType = LoadSceneType::LOAD_BY_NAME;
  int sceneLoadedListener = 0;
};

}  // namespace com::bramblewick::utility
