/*
 * Keeps the current type's index and row, with side tables for arbitrary-precision routines and
 * for parameters 5 to 10, and answers which parameters a type prompts for. Both side tables are
 * keyed by type number and end at a row with type -1. A prompt query reads the first four
 * parameters from the type's own row and the rest from the side table, then drops those the
 * formula does not use.
 */
#include "formulas/type_table.h"

#include <cstring>

#include "state/formula_state.h"
#include "formulas/type_routines.h"

int16_t fractal_type = 0;
// Starts on row 0 to agree with fractal_type; code that changes one must change the other.
FractalTypeEntry* current_type_entry = &fractalspecific[0];

// Types 6 and 4 share one orbit step and differ only in the pixel start, as do 54 and 53.
const AltMathEntry alt_math_table[] = {
    {6, 1, julia_step_bignum, julia_pixel_start_bignum, bignum_image_setup},
    {4, 1, julia_step_bignum, mandel_pixel_start_bignum, bignum_image_setup},
    {54, 2, zpower_step_bigfloat, julia_pixel_start_bigfloat, bigfloat_image_setup},
    {53, 2, zpower_step_bigfloat, mandel_pixel_start_bigfloat, bigfloat_image_setup},
    {172, 2, dividebrot5_step_bigfloat, dividebrot5_pixel_start_bigfloat, bigfloat_image_setup},
    {-1, 0, nullptr, nullptr, nullptr},
};

namespace {
constexpr const char* degree_prompt = "Degree = 0 | >= 2 | <= -3";
constexpr const char* omega_prompts[6] = {"Omega", "+Degree of symmetry", "", "", "", ""};
constexpr const char* quat_prompts[6] = {"zj", "zk", "", "", "", ""};
constexpr const char* degree_prompts[6] = {degree_prompt, "", "", "", "", ""};
}

// An array member cannot be initialised from another array, so the six pointers are spelled out.
#define PROMPTS6(p) {p[0], p[1], p[2], p[3], p[4], p[5]}

// A row here is found only if the type's main row also has FT_MORE_PARAMS.
const ExtraParamEntry more_params_table[] = {
    {159, PROMPTS6(omega_prompts), {0, 3, 0, 0, 0, 0}},
    {160, PROMPTS6(omega_prompts), {0, 3, 0, 0, 0, 0}},
    {152, PROMPTS6(quat_prompts), {0, 0, 0, 0, 0, 0}},
    {141, PROMPTS6(quat_prompts), {0, 0, 0, 0, 0, 0}},
    {161, PROMPTS6(degree_prompts), {0, 0, 0, 0, 0, 0}},
    {162, PROMPTS6(degree_prompts), {0, 0, 0, 0, 0, 0}},
    {163, PROMPTS6(degree_prompts), {0, 0, 0, 0, 0, 0}},
    {164, PROMPTS6(degree_prompts), {0, 0, 0, 0, 0, 0}},
    {72,
     {"Real portion of p3", "Imaginary portion of p3", "Real portion of p4", "Imaginary portion of p4",
      "Real portion of p5", "Imaginary portion of p5"},
     {0, 0, 0, 0, 0, 0}},
    {73,
     {"Real portion of p3", "Imaginary portion of p3", "Real portion of p4", "Imaginary portion of p4",
      "Real portion of p5", "Imaginary portion of p5"},
     {0, 0, 0, 0, 0, 0}},
    {165, {"+Wrap?", "+Random Seed Value (0 = Random, 1 = Reuse Last)", "", "", "", ""}, {1, 0, 0, 0, 0, 0}},
    {-1, {"", "", "", "", "", ""}, {0, 0, 0, 0, 0, 0}},
};

int16_t formula_ignores_param(int16_t index)
{
    if (fractal_type != 72 && fractal_type != 73)
        return 0;
    // Two indexes make one complex parameter: 4 and 5 both give 2, which is p3.
    switch (index / 2) {
    case 0: return formula_uses_p1 ? 0 : 1;
    case 1: return formula_uses_p2 ? 0 : 1;
    case 2: return formula_uses_p3 ? 0 : 1;
    case 3: return formula_uses_p4 ? 0 : 1;
    case 4: return formula_uses_p5 ? 0 : 1;
    default: return 0;
    }
}

int16_t find_extra_params_index(int16_t type)
{
    if (type < 0 || type >= num_fractal_types || !(fractalspecific[type].fractal_flags & FT_MORE_PARAMS))
        return -1;
    for (int16_t i = 0; more_params_table[i].type != -1; ++i)
        if (more_params_table[i].type == type)
            return i;
    return -1;
}

int16_t param_prompt_for_type(int16_t type, int16_t index, char* buffer)
{
    if (type < 0 || type >= num_fractal_types)
        return 0;
    const char* prompt = nullptr;
    if (index >= 0 && index <= 3) {
        prompt = fractalspecific[type].param_prompt[index];
    } else if (index >= 4 && index <= 9) {
        // Index 6 reads slot 2 of the extra row; with no extra row the prompt stays null.
        int16_t extra = find_extra_params_index(type);
        if (extra >= 0)
            prompt = more_params_table[extra].param_prompt[index - 4];
    }
    if (prompt == nullptr || prompt[0] == '\0')
        return 0;
    if ((type == 72 || type == 73) && formula_ignores_param(index) == 1)
        return 0;
    // No size is passed, so the buffer must have room for the whole prompt and its terminator; a
    // null buffer only asks whether a prompt exists.
    if (buffer != nullptr)
        std::strcpy(buffer, prompt);
    return 1;
}
