// The operations of the function table, built with the formula operations.
// Until then each reports "<operation> not available in this build" and
// leaves the slot unchanged.  Each body is one line; the part that builds an
// operation deletes its line here.
#include "formulas/fn_table.h"
#include "shell/later_routines.h"

