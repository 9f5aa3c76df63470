#pragma once

#include <string_view>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "framework/constant_manager.h"
#include "framework/i_hierarchy_icon.h"

namespace engine {
class World;
}

namespace com::bramblewick::utility {

class SceneManager;
class SavefileManager;
class CameraManager;
class PoolManager;
class MathManager;
class FunctionManager;
class InputManager;

// The toolbox: one long-lived object carrying the utility services, made from the template
// "MoxTools" before the first scene and kept across every scene load. Managers and behaviours
// reach the services through Instance.
class MoxTools : public engine::Component, public IHierarchyIcon {
 public:
  // The live toolbox; empty before the first one is created and once it is destroyed.
  static inline engine::Ref<MoxTools> Instance;

  // Components on the toolbox object or its children, set in the template.
  engine::Ref<SceneManager> sceneManager;
  engine::Ref<SavefileManager> savefileManager;
  engine::Ref<CameraManager> cameraManager;
  engine::Ref<PoolManager> poolManager;
  engine::Ref<MathManager> mathManager;
  engine::Ref<FunctionManager> functionManager;
  engine::Ref<InputManager> inputManager;

  static void Describe(engine::TypeBuilder<MoxTools>& t);

  std::string_view EditorIconPath() const override { return "MoxSupportIcon"; }
  int ExecutionOrder() const override { return ConstantManager::MoxToolOrder; }

 protected:
  // The first toolbox becomes Instance and survives scene loads; any later one removes its
  // own object at the end of the frame.
  void OnCreate() final;
};

}  // namespace com::bramblewick::utility

// The start-up hook that makes the toolbox, registered with the engine to run once per world
// before its first scene.
class MoxAutoSupportClass {
 public:
  MoxAutoSupportClass() = delete;
  static void OnBeforeSceneLoadRuntimeMethod(engine::World& world);
};
