// The compiler: instruction lists, values in three arithmetics, constants,
// use flags and the capacity limits.
#include "frm_fixture.h"

namespace {
using namespace frm_test;

class Compiler : public FrmTest {};

TEST_F(Compiler, InstructionLists)
{
    // Lists are in postfix order: a-b-c subtracts before loading c, so it groups from the left,
    // while a+b*c loads all three before mul. A minus joins a bare number, so -3 needs no neg but
    // -(3) does.
    struct Case {
        const char* body;
        const char* program;
    } cases[] = {
        {"z = z*z + pixel", "load load mul load add store"},
        {"|z| <= 4", "load mod load lte"},
        {"z = pixel:\nz = z*z + pixel\n|z| <= 4", "load store endinit load load mul load add store clear load mod load lte"},
        {"a-b-c", "load load sub load sub"},
        {"a+b*c", "load load load mul add"},
        {"z = -3", "load store"},
        {"z = -(3)", "load neg store"},
        {"a = b = c", "load store store"},
        {"if(z>1)\nz=1\nendif\nz", "load load gt jif clear load store clear skip clear load"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // A body that fails to load ends the whole test, leaving later rows unchecked; a wrong
        // list fails only its own row.
        ASSERT_EQ(load_body(c.body), 0) << shown;
        EXPECT_EQ(program(), c.program);
    }
}
}  // namespace
