/*
 * Registers ListenerProbe as a component type that scene text can name.
 */
#include "service_world.h"

namespace services_testing {
ENGINE_REGISTER_COMPONENT(ListenerProbe);
}  // namespace services_testing
