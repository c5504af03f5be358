// The screen aspect ratio of the image file being read belongs to the image
// reader's state (files/keyword_state.h); this header stays for its includers.
#pragma once
#include "files/keyword_state.h"
