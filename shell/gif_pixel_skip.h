// The GIF reader's pixel-skip factors belong to the image reader's state
// (files/keyword_state.h); this header stays for its includers.
#pragma once
#include "files/keyword_state.h"
