// The image browser: the saved images of the current image's directory that
// show a part of the current view, outlined on the image, to load, rename
// or delete one.  No command opens it.
#pragma once
#include <cstdint>

// The browse settings' start values (taken once at start-up): both checks
// and delete confirmation on, smallest window 6.0, smallest box 3,
// autobrowsing off, mask "*.gif", and a browse name of 12 blanks.
void browser_start_values();
