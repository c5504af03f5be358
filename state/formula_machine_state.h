// The rest of the formula machine's state beside the value slots and the
// operand stack: the load and store references, the instruction counters,
// the jump records and the random generator's state.  The compiler fills
// them; the formula operations read and advance them.
#pragma once
#include <cstdint>

#include "state/formula_state.h"

// The value each load reads and each store writes, in instruction order,
// and the index of the next entry of each.
extern FormulaValue** load_refs;
extern int16_t Loadptr;
extern FormulaValue** store_refs;
extern int16_t Storeptr;

// Index of the running instruction; index of the last instruction of the
// initialisation part.
extern int16_t op_index;
extern int16_t LastInitOp;

// One record per jump instruction (10 bytes).
struct JumpRecord {
    int16_t kind;          // 1 if, 2 elseif, 3 else, 4 endif
    int16_t op_index;      // instruction to continue from
    int16_t load_index;    // Loadptr there
    int16_t store_index;   // Storeptr there
    int16_t next;          // record used after this jump is taken
};
static_assert(sizeof(JumpRecord) == 10, "a jump record is five 16-bit words");

constexpr int16_t max_jump_records = 200;
extern JumpRecord jump_records[max_jump_records];
// The current record; its value at the end of the initialisation part.
extern int16_t jump_index;
extern int16_t init_jump_index;

// Set by the srand operation / by seeding rand from the clock; cleared when
// a formula is compiled.  While either is set every pass draws a new rand.
extern int16_t srand_called;
extern int16_t formula_uses_rand;
// The formula generator's state: 0 at program start, changed only by the
// generator itself and by srand.
extern uint32_t formula_rand_state;
