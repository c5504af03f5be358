// The parameters of an image as its drawing uses them.  Some drawings take
// a parameter otherwise than it is held and write the value they used back
// (newton's degree, plasma's graininess, a cellular rule drawn at random):
// an entry writes that value, so that the entry drawn and written again is
// the same text.  Values a drawing keeps stay as they are.
#pragma once

// The current type's parameters 1 to 10 (`p`, a copy of param_values) as
// the drawing of the current settings would write them back.
void parameters_as_drawn(double p[10]);
