#include "files/keyword_state.h"

int16_t debugflag = 0;
