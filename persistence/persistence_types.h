#pragma once

// The persistence layer's component types, and the engine's.
// Scene files name component types that no code may call directly, so each layer registers
// its types in one call; calling it again does nothing.
void RegisterPersistenceTypes();
