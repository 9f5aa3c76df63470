/*
 * Makes the shared toolbox from its template before the first scene, lets that template fill the
 * service references by field name, and keeps a single live instance for managers to pick up.
 */
#include "framework/mox_tools.h"

#include "engine/log.h"
#include "engine/object.h"
#include "engine/scene_file.h"
#include "engine/world.h"
#include "persistence/savefile_manager.h"
#include "utility/camera_manager.h"
#include "utility/function_manager.h"
#include "utility/input_manager.h"
#include "utility/math_manager.h"
#include "utility/pool_manager.h"
#include "utility/scene_manager.h"

namespace com::bramblewick::utility {

void MoxTools::Describe(engine::TypeBuilder<MoxTools>& t) {
  t.Field<&MoxTools::sceneManager>("sceneManager")
      .Field<&MoxTools::savefileManager>("savefileManager")
      .Field<&MoxTools::cameraManager>("cameraManager")
      .Field<&MoxTools::poolManager>("poolManager")
      .Field<&MoxTools::mathManager>("mathManager")
      .Field<&MoxTools::functionManager>("functionManager")
      .Field<&MoxTools::inputManager>("inputManager");
}

void MoxTools::OnCreate() {
  if (Instance && Instance.get() != this) {
    object().Destroy();
    // Leaves before Instance is touched, so managers that copied the reference in their own
    // OnCreate keep pointing at the surviving toolbox.
    return;
  }
  Instance = this;
  object().KeepAlive();
}

}  // namespace com::bramblewick::utility

void MoxAutoSupportClass::OnBeforeSceneLoadRuntimeMethod(engine::World& world) {
  // LoadTemplate and Instantiate log what went wrong; the game then runs without a toolbox.
  std::shared_ptr<const engine::Template> toolbox = world.LoadTemplate("MoxTools");
  // Instance stays empty on this path, so MoxManager logs an error and skips loading, saving and
  // level changes.
  if (!toolbox) return;
  engine::Object* copy = world.Instantiate(*toolbox);
  if (copy == nullptr) return;
  copy->SetName("MoxTools");
}
