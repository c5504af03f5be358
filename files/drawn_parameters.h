// The parameters of an image as its drawing uses them.  Some drawings take
// a parameter otherwise than it is held and write the value they used back
// (newton's degree, plasma's graininess, a cellular rule drawn at random):
// an entry writes that value, so that the entry drawn and written again is
// the same text.  Values a drawing keeps stay as they are.
#pragma once
#include <cstdint>
#include <optional>

// The current type's parameters 1 to 10 (`p`, a copy of param_values) as
// the drawing of the current settings would write them back; `seed_taken`
// is the seed the drawing took where the entry writes one (rseed, or the
// clock's seed of an image).
void parameters_as_drawn(double p[10], std::optional<int16_t> seed_taken = std::nullopt);
