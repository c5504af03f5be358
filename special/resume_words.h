// Resume data of the self-drawing types that store 16-bit words.
#pragma once
#include <cstdint>

// Reads `count` words from resume data that holds exactly that many after
// its version word (whatever the version); false, with nothing read,
// otherwise.
bool read_resume_words(int16_t* values, int count);
