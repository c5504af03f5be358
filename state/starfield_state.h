// The starfield transform's settings: pixels per star, clumpiness and the
// ratio of dim to bright stars.
#pragma once

extern double starfield_values[3];   // 30, 100, 5 at start
