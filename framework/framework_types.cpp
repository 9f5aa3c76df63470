/*
 * Registers the component types of this layer by name, after those of the persistence layer, and
 * adds the start-up hook, all in one block that runs once per process.
 */
#include "framework/framework_types.h"

#include "engine/type_registry.h"
#include "engine/world.h"
#include "framework/boot_manager.h"
#include "framework/boot_splash.h"
#include "framework/mox_behaviour.h"
#include "framework/mox_manager.h"
#include "framework/mox_tools.h"
#include "persistence/persistence_types.h"
#include "utility/camera_manager.h"
#include "utility/function_manager.h"
#include "utility/input_manager.h"
#include "utility/math_manager.h"
#include "utility/pool_manager.h"
#include "utility/scene_manager.h"

void RegisterFrameworkTypes() {
  // The static's initialiser does the work, so the language runs it on the first call only; the
  // returned true merely gives the variable a value.
  static const bool registered [[maybe_unused]] = [] {
    RegisterPersistenceTypes();
    // The text is the name scene data uses, written without a namespace, so it has to stay the
    // same if the C++ class is renamed.
    engine::TypeRegistry::Register<BootManager>("BootManager");
    engine::TypeRegistry::Register<BootSplash>("BootSplash");
    engine::TypeRegistry::Register<MoxBehaviour>("MoxBehaviour");
    engine::TypeRegistry::Register<MoxManager>("MoxManager");
    engine::TypeRegistry::Register<com::bramblewick::utility::MoxTools>("MoxTools");
    engine::TypeRegistry::Register<com::bramblewick::utility::CameraManager>("CameraManager");
    engine::TypeRegistry::Register<com::bramblewick::utility::FunctionManager>("FunctionManager");
    engine::TypeRegistry::Register<com::bramblewick::utility::InputManager>("InputManager");
    engine::TypeRegistry::Register<com::bramblewick::utility::MathManager>("MathManager");
    engine::TypeRegistry::Register<com::bramblewick::utility::PoolManager>("PoolManager");
    engine::TypeRegistry::Register<com::bramblewick::utility::SceneManager>("SceneManager");
    // Kept inside the run-once block so that a repeated call does not add the hook again.
    engine::World::RegisterStartupHook(&MoxAutoSupportClass::OnBeforeSceneLoadRuntimeMethod);
    return true;
  }();
}
