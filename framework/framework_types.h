#pragma once

// The framework's and its utility services' component types, the start-up hook that brings in the toolbox, and the types of the layers below.
// Scene files name component types that no code may call directly, so each layer registers
// its types in one call; calling it again does nothing.
void RegisterFrameworkTypes();
