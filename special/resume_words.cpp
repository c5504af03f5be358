/*
 * Takes saved words back only if the record length, version word included, matches exactly.
 */
#include "special/resume_words.h"

#include "engine/resume.h"

bool read_resume_words(int16_t* values, int count)
{
    if (resume_begin_read() < 0 || resume_length != 2 + 2 * count)
        return false;
    for (int i = 0; i < count; ++i)
        resume_get(2, &values[i], 0);
    return true;
}
