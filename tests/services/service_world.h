#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "clients/attribution_client.h"
#include "clients/social_client.h"
#include "engine/log.h"
#include "engine/scene_file.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "services/adjust_sdk_manager.h"
#include "services/facebook_analytics_manager.h"
#include "services/facebook_manager.h"
#include "support/recording_service_clients.h"
#include "support/register_once.h"
#include "support/temp_folder.h"

namespace services_testing {

// Counts the calls scene data makes to it and writes "heard NAME" to the log, so a test sees
// where in a sequence of log lines a listener ran.
struct ListenerProbe : engine::Component {
  int calls = 0;
  void Heard() {
    ++calls;
    engine::Log::Info("heard " + object().name());
  }
  static void Describe(engine::TypeBuilder<ListenerProbe>& t) { t.Method<&ListenerProbe::Heard>("Heard"); }
};

inline void ResetServiceInstances() {
  AdjustSDKManager::Instance = nullptr;
  com::loamridge::SDK::FacebookManager::Instance = nullptr;
  FacebookAnalyticsManager::instance = nullptr;
  clients::AttributionClient::SetInstance(nullptr);
  clients::SocialClient::SetInstance(nullptr);
}

// A headless world on a fresh data folder with recording clients installed; scenes are given
// as text, and the class-wide instances are cleared around each test.
class ServiceWorld {
 public:
  ServiceWorld() {
    test_support::RegisterOnce<ListenerProbe>("ListenerProbe");
    ResetServiceInstances();
    attribution = test_support::RecordingAttributionClient::Install();
    social = test_support::RecordingSocialClient::Install();
    engine::WorldSettings settings;
    settings.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/empty";
    settings.dataDir = data.path();
    world = std::make_unique<engine::World>(settings);
  }
  ~ServiceWorld() {
    world.reset();
    ResetServiceInstances();
  }
  ServiceWorld(const ServiceWorld&) = delete;
  ServiceWorld& operator=(const ServiceWorld&) = delete;

  // Builds objects from {"objects": [...]} text and lets them enter, as a scene load does.
  engine::Object* Enter(const std::string& objectsJson) {
    engine::Result<engine::BuiltObjects> built =
        engine::BuildObjectsFromText(*world, "{\"objects\": " + objectsJson + "}", "test scene");
    EXPECT_EQ(built.error(), "");
    if (!built.error().empty()) return nullptr;
    return world->Enter(std::move(built).value(), nullptr);
  }
  // The error a scene text is refused with ("" when it loads).
  std::string RefusalOf(const std::string& objectsJson) {
    return engine::BuildObjectsFromText(*world, "{\"objects\": " + objectsJson + "}", "test scene").error();
  }

  test_support::TempFolder data{"emberchef-services"};
  std::shared_ptr<test_support::RecordingAttributionClient> attribution;
  std::shared_ptr<test_support::RecordingSocialClient> social;
  std::unique_ptr<engine::World> world;
};

}  // namespace services_testing
