#pragma once

// The service managers' component types, and those of the layers below.
// Scene files name component types that no code may call directly, so each layer registers
// its types in one call; calling it again does nothing.
void RegisterServicesTypes();
