// Each test binary registers the component types of the layer it tests, and of the layers
// below it, before its tests run, as the game's main does for all of them.
#include EMBER_LAYER_TYPES_HEADER

namespace {
const bool layerTypesRegistered [[maybe_unused]] = (EMBER_REGISTER_LAYER_TYPES(), true);
}  // namespace
