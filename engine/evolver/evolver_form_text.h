// Shows an evolver page on the text value form.
#pragma once
#include <cstdint>

#include "engine/evolver/evolver_pages.h"

// Pushes a text screen, runs the value form over the page's rows with its
// title, help topic and function keys, pops the screen and stores what was
// edited back into the rows.  Returns the form's key.
int16_t run_evolver_form_on_text_screen(EvolverForm& form);
