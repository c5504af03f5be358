/*
 * Defines the formula machine's shared counters and tables; both reference tables start null, so
 * they must be set before anything indexes them.
 */
#include "state/formula_machine_state.h"

FormulaValue** load_refs = nullptr;
int16_t Loadptr = 0;
FormulaValue** store_refs = nullptr;
int16_t Storeptr = 0;
int16_t op_index = 0;
int16_t LastInitOp = 0;
JumpRecord jump_records[max_jump_records] = {};
int16_t jump_index = 0;
int16_t init_jump_index = 0;
int16_t srand_called = 0;
int16_t formula_uses_rand = 0;
uint32_t formula_rand_state = 0;
