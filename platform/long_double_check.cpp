// Extended values of the x87 unit are kept in long double: it must be the
// 80-bit format with a 64-bit significand.
#include <cfloat>

static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 80-bit extended format");
static_assert(sizeof(void*) == 8, "pelgrave is built for x86-64");
