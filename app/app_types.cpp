/*
 * Registers the gameplay types, the demo spinner and, outside Emscripten, LiveReload from a local
 * static's initializer, which C++ runs once even under concurrent calls.
 */
#include "app/app_types.h"

#ifndef __EMSCRIPTEN__
#include "app/live_reload.h"
#endif
#include "engine/type_registry.h"
#include "gameplay/gameplay_types.h"

namespace emberchef {

void RegisterAppTypes() {
  static const bool registered [[maybe_unused]] = [] {
    RegisterGameplayTypes();
    RegisterDemoSpinner();
#ifndef __EMSCRIPTEN__
    engine::TypeRegistry::Register<LiveReload>("LiveReload");  // the level makers' --watch
#endif
    return true;
  }();
}

}  // namespace emberchef
