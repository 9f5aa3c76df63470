#include "app/app_types.h"

#include "gameplay/gameplay_types.h"

namespace emberchef {

void RegisterAppTypes() {
  static const bool registered [[maybe_unused]] = [] {
    RegisterGameplayTypes();
    RegisterDemoSpinner();
    return true;
  }();
}

}  // namespace emberchef
