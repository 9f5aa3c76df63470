#pragma once

namespace engine {

// The engine's own component types.
// Scene files name component types that no code may call directly, so each layer registers
// its types in one call; calling it again does nothing.
void RegisterEngineTypes();

}  // namespace engine
