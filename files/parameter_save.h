// "Save Current Parameters": the current image as a named entry of a
// parameter file, after a form (command 522) or straight from the makepar
// keyword.
#pragma once
#include <cstdint>
#include <string>

// The number of colours an entry records (1..256): the colours in use,
// raised to the inside, outside, distance-estimator, decomposition and
// potential colours the image needs.
int16_t colors_to_record();
// The proposed colours answer: "y", or "@" and the map file the palette
// came from (its whole name after the last "/" or "\").
std::string default_colors_answer();

// The command: text screen and help topic 22 while the form is up; Escape
// writes nothing; a failed check or write shows its message and the form
// again.  With makepar_mode there is no form and no screen, and a failure
// ends the job: its message on standard error, nothing written.  1 written,
// 0 not.
int16_t save_parameters_entry();
void save_current_parameters();

// The makepar job (parmfile and par_entry_name already set): 0 written.
int16_t makepar_save_entry(const char* par_file, const char* entry_name);
