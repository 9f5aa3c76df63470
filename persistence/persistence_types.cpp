/*
 * Registers the engine's types and then SavefileManager, once per process, through a
 * function-local static whose initialiser runs on the first call.
 */
#include "persistence/persistence_types.h"

#include "engine/engine_types.h"
#include "engine/type_registry.h"
#include "persistence/savefile_manager.h"

void RegisterPersistenceTypes() {
  static const bool registered [[maybe_unused]] = [] {
    engine::RegisterEngineTypes();
    engine::TypeRegistry::Register<com::bramblewick::utility::SavefileManager>("SavefileManager");
    return true;
  }();
}
