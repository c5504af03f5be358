// Handlers of the fractal, view and coloring keywords built so far:
// maxiter, release, distest.
#pragma once
#include <cstdint>

#include "files/keyword_frame.h"

int16_t keyword_maxiter(KeywordArgument& arg, int16_t mode);
int16_t keyword_release(KeywordArgument& arg, int16_t mode);
int16_t keyword_distest(KeywordArgument& arg, int16_t mode);

// Defaults of these keywords for set_default_options and
// reset_fractal_defaults.
void fractal_keyword_option_defaults();
void fractal_keyword_fractal_defaults();
