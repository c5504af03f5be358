// The evolver grid's image size and mode switch belong to the engine's state
// (engine/engine_state.h); this header stays for its includers.
#pragma once
#include "engine/engine_state.h"
