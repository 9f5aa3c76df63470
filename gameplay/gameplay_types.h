#pragma once

// The game's component types, and those of every layer below.
// Scene files name component types that no code may call directly, so each layer registers
// its types in one call; calling it again does nothing.
void RegisterGameplayTypes();
