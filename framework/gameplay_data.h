#pragma once

// The progress record is defined beside its store, one layer below the framework, so that the
// store can name it without reaching up.
#include "persistence/gameplay_data.h"
