// The emulated machine the program runs on, set at start-up from the
// platform's flags; tests may override both.
#pragma once
#include <cstdint>

extern int16_t cpu_type;   // 86, 286, 386 ...
extern int16_t fpu_type;   // 0 none, 87 (beside a processor below the 386), 387
