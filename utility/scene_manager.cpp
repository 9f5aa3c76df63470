/*
 * Carries a scene change from request to load through stored state: the LoadLevel overloads record
 * a target and which kind it is, and FadeOutComplete later reads both to choose the load call.
 * Reloading and advancing are index requests that take the same route. A listener held between
 * OnEnable and OnDisable starts the uncovering fade after a load.
 */
#include "utility/scene_manager.h"

#include "engine/animation/animator.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"

namespace com::bramblewick::utility {

void SceneManager::Describe(engine::TypeBuilder<SceneManager>& t) {
  t.Method<&SceneManager::FadeOutComplete>("FadeOutComplete").Method<&SceneManager::ReLoadLevel>("ReLoadLevel")
      .Method<&SceneManager::LoadNextLevel>("LoadNextLevel");
}

// Null when the object has no Animator; nothing is then held, so the next call searches again.
engine::Animator* SceneManager::SceneFadeanimator() {
  if (!sceneFadeanimator) sceneFadeanimator = GetComponent<engine::Animator>();
  return sceneFadeanimator.get();
}

void SceneManager::SetFadeTrigger(const char* trigger) {
  engine::Animator* animator = SceneFadeanimator();
  if (animator == nullptr) {
    engine::Log::Error("SceneManager on \"" + object().name() + "\": no Animator on this object to set \"" +
                       trigger + "\"; the toolbox template must carry the fade animator beside the SceneManager");
    return;
  }
  animator->SetTrigger(trigger);
}

// The target is stored before the trigger is set, so it is in place when the fade calls back. An
// earlier index stays stored but is ignored.
void SceneManager::LoadLevel(const std::string& levelName) {
  levelToLoadByName = levelName;
  loadLevelType = LoadSceneType::LOAD_BY_NAME;
  SetFadeTrigger("FadeIn");
}

void SceneManager::LoadLevel(std::int32_t levelIndex) {
  levelToLoadByIndex = levelIndex;
  loadLevelType = LoadSceneType::LOAD_BY_INDEX;
  SetFadeTrigger("FadeIn");
}

// The target is not cleared, so a further call loads the same scene again.
void SceneManager::FadeOutComplete() {
  // An unknown target is the engine's to report; the current scene then stays, covered.
  if (loadLevelType == LoadSceneType::LOAD_BY_INDEX) {
    world().LoadScene(levelToLoadByIndex, engine::LoadSceneMode::Single);
  } else if (levelToLoadByName) {
    world().LoadScene(*levelToLoadByName, engine::LoadSceneMode::Single);
  } else {
    engine::Log::Warning("SceneManager.FadeOutComplete: no scene was requested; nothing is loaded");
  }
}

void SceneManager::ReLoadLevel() { LoadLevel(GetLevelIndex()); }

std::int32_t SceneManager::GetLevelIndex() const { return world().activeScene().buildIndex; }

// If TOTAL_GAME_LEVELS were 10 in a build of 12 scenes, level 10 would lead to 1, because 11 is in
// the build but over the limit.
void SceneManager::LoadNextLevel() {
  const std::int32_t next = GetLevelIndex() + 1;
  if (next < world().sceneCount() && next <= ConstantManager::TOTAL_GAME_LEVELS) {
    LoadLevel(next);
  } else {
    LoadLevel(1);
  }
}

// The listener captures this, so the id must be kept for OnDisable to remove it.
void SceneManager::OnEnable() {
  sceneLoadedListener =
      world().AddSceneLoadedListener([this](const engine::SceneInfo& scene) { OnLoadCallback(scene, scene.mode); });
}

void SceneManager::OnDisable() {
  world().RemoveSceneLoadedListener(sceneLoadedListener);
  sceneLoadedListener = 0;
}

// Both arguments are ignored: the fade-out is triggered whichever scene was loaded and in
// whichever mode.
void SceneManager::OnLoadCallback(const engine::SceneInfo& /*scene*/, engine::LoadSceneMode /*sceneMode*/) {
  SetFadeTrigger("FadeOut");
}

}  // namespace com::bramblewick::utility
