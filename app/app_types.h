#pragma once

namespace emberchef {

// Every component type the game binary can make: the game's and its layers', and the engine
// demo's spinner. Calling it again does nothing.
void RegisterAppTypes();

// The engine demo's own component (app/demo_spinner.cpp).
void RegisterDemoSpinner();

}  // namespace emberchef
