/*
 * Registers the framework layer's types first, then three service managers, each under its class
 * name without any namespace.
 */
#include "services/services_types.h"

#include "engine/type_registry.h"
#include "framework/framework_types.h"
#include "services/adjust_sdk_manager.h"
#include "services/facebook_analytics_manager.h"
#include "services/facebook_manager.h"

void RegisterServicesTypes() {
  // The initializer of a local static runs once, so later calls skip the registrations.
  static const bool registered [[maybe_unused]] = [] {
    RegisterFrameworkTypes();
    engine::TypeRegistry::Register<AdjustSDKManager>("AdjustSDKManager");
    engine::TypeRegistry::Register<FacebookAnalyticsManager>("FacebookAnalyticsManager");
    engine::TypeRegistry::Register<com::loamridge::SDK::FacebookManager>("FacebookManager");
    return true;
  }();
}
