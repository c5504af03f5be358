/*
 * Converts the gene rows between structs and a packed byte layout held in a memory handle. Callers
 * work on a copy: ensure_gene_table or init_gene_table builds the handle, read_gene_table decodes
 * it, the caller edits modes and write_gene_table encodes it back. An edited copy that is not
 * written back changes nothing. A second handle carries the settings the genes act on, saved and
 * restored as one block.
 */
#include "engine/evolver/gene_table.h"

#include <cstring>

#include "formulas/fn_slots.h"
#include "services/memory_manager.h"
#include "state/engine_state.h"
#include "state/evolver_state.h"
#include "state/keyword_state.h"

namespace {

struct GeneRowSpec {
    const char* name;
    uint16_t setting;
    uint32_t routine;
    int16_t mode;
    uint8_t level;
};

// The row order matters: gene indexes and the order of random draws in mutate_genes follow it.
// Names can have at most 15 characters, since default_gene_table keeps a final zero in the 16-byte
// field; "invert center x" just fits.
constexpr GeneRowSpec gene_rows[gene_count] = {
    {"Param 1 real", 1, routine_parameter, gene_random, 1},
    {"Param 1 imag", 2, routine_parameter, gene_random, 1},
    {"Param 2 real", 3, routine_parameter, gene_off, 1},
    {"Param 2 imag", 4, routine_parameter, gene_off, 1},
    {"Param 3 real", 5, routine_parameter, gene_off, 1},
    {"Param 3 imag", 6, routine_parameter, gene_off, 1},
    {"Param 4 real", 7, routine_parameter, gene_off, 1},
    {"Param 4 imag", 8, routine_parameter, gene_off, 1},
    {"Param 5 real", 9, routine_parameter, gene_off, 1},
    {"Param 5 imag", 10, routine_parameter, gene_off, 1},
    {"inside colour", setting_inside, routine_inside, gene_off, 2},
    {"outside colour", setting_outside, routine_outside, gene_off, 3},
    {"decomposition", setting_decomp, routine_decomposition, gene_off, 4},
    {"invert radius", 14, routine_inversion, gene_off, 7},
    {"invert center x", 15, routine_inversion, gene_off, 7},
    {"invert center y", 16, routine_inversion, gene_off, 7},
    {"trig function 1", 17, routine_trig, gene_off, 5},
    {"trig fn 2", 18, routine_trig, gene_off, 5},
    {"trig fn 3", 19, routine_trig, gene_off, 5},
    {"trig fn 4", 20, routine_trig, gene_off, 5},
    {"bailout test", setting_bailoutest, routine_bailout_test, gene_off, 6},
};

// Writes the low byte first whatever the machine's own byte order, so 0x1234 becomes 34 12.
void put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void put64(uint8_t* p, double d)
{
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int k = 0; k < 8; ++k)
        p[k] = uint8_t(v >> (8 * k));
}
double get64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int k = 0; k < 8; ++k)
        v |= uint64_t(p[k]) << (8 * k);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

} // namespace

GeneTable default_gene_table()
{
    GeneTable table;
    for (int k = 0; k < gene_count; ++k) {
        GeneEntry& row = table[size_t(k)];
        row.setting = gene_rows[k].setting;
        row.routine = gene_rows[k].routine;
        row.mode = gene_rows[k].mode;
        // Clears the name so that strncpy, limited to 15 characters, leaves it terminated and the
        // encoded row has no stray bytes.
        std::memset(row.name, 0, sizeof row.name);
        std::strncpy(row.name, gene_rows[k].name, sizeof row.name - 1);
        row.level = gene_rows[k].level;
    }
    return table;
}

void encode_gene_row(const GeneEntry& row, uint8_t* out)
{
    put16(out, row.setting);
    // Split low word first, which gives the same four bytes as one little-endian 32-bit value.
    // Fields are packed by hand because the struct itself may contain padding.
    put16(out + 2, uint16_t(row.routine));
    put16(out + 4, uint16_t(row.routine >> 16));
    put16(out + 6, uint16_t(row.mode));
    std::memcpy(out + 8, row.name, 16);
    out[24] = row.level;
}

GeneEntry decode_gene_row(const uint8_t* in)
{
    GeneEntry row;
    row.setting = get16(in);
    row.routine = uint32_t(get16(in + 2)) | (uint32_t(get16(in + 4)) << 16);
    row.mode = int16_t(get16(in + 6));
    std::memcpy(row.name, in + 8, 16);
    row.level = in[24];
    return row;
}

int16_t write_gene_table(const GeneTable& table)
{
    if (gene_table_handle == 0)
        return 0;
    uint8_t bytes[gene_table_bytes];
    for (size_t k = 0; k < table.size(); ++k)
        encode_gene_row(table[k], bytes + k * gene_row_bytes);
    return copy_to_handle(bytes, uint16_t(gene_table_bytes), 1, 0, gene_table_handle);
}

int16_t read_gene_table(GeneTable& table)
{
    if (gene_table_handle == 0)
        return 0;
    uint8_t bytes[gene_table_bytes];
    // The rows go through a local buffer, so a failed copy returns before the caller's table is
    // touched.
    if (copy_from_handle(bytes, uint16_t(gene_table_bytes), 1, 0, gene_table_handle) == 0)
        return 0;
    for (size_t k = 0; k < table.size(); ++k)
        table[k] = decode_gene_row(bytes + k * gene_row_bytes);
    return 1;
}

int16_t init_gene_table()
{
    const GeneTable table = default_gene_table();
    // An existing handle is reused, so calling this again resets the modes without a second
    // allocation. A failed allocation leaves 0, which write_gene_table turns into the 0 result.
    if (gene_table_handle == 0)
        gene_table_handle = alloc_handle(uint16_t(gene_table_bytes), 1, HANDLE_KIND_FAR, 1);
    return write_gene_table(table);
}

int16_t ensure_gene_table()
{
    // Leaves existing rows alone; rebuilding them here would put chosen modes back to the
    // defaults.
    if (gene_table_handle != 0)
        return 1;
    return init_gene_table();
}

void save_restore_gene_values(int16_t mode)
{
    if (mode != 0 && mode != 1)
        return;
    if (gene_save_handle == 0)
        gene_save_handle = alloc_handle(uint16_t(gene_values_bytes), 1, HANDLE_KIND_FAR, 1);
    if (gene_save_handle == 0)
        return;
    // Byte layout: ten doubles at 0..79, three words at 80..85, three inversion doubles at
    // 86..109, four fn bytes at 110..113 and the bailout word at 114..115, 116 in all. Saving and
    // restoring must use the same offsets.
    uint8_t bytes[gene_values_bytes] = {};
    if (mode == 0) {
        for (int k = 0; k < 10; ++k)
            put64(bytes + 8 * k, param_values[k]);
        put16(bytes + 80, uint16_t(inside));
        put16(bytes + 82, uint16_t(outside));
        put16(bytes + 84, uint16_t(decomp[0]));
        for (int k = 0; k < 3; ++k)
            put64(bytes + 86 + 8 * k, invert[k]);
        for (int k = 0; k < 4; ++k)
            bytes[110 + k] = trig_fn_index[k];
        put16(bytes + 114, uint16_t(bailoutest));
        copy_to_handle(bytes, uint16_t(gene_values_bytes), 1, 0, gene_save_handle);
        return;
    }
    if (copy_from_handle(bytes, uint16_t(gene_values_bytes), 1, 0, gene_save_handle) == 0)
        return;
    for (int k = 0; k < 10; ++k)
        param_values[k] = get64(bytes + 8 * k);
    inside = int16_t(get16(bytes + 80));
    outside = int16_t(get16(bytes + 82));
    decomp[0] = int16_t(get16(bytes + 84));
    for (int k = 0; k < 3; ++k)
        invert[k] = get64(bytes + 86 + 8 * k);
    for (int k = 0; k < 4; ++k)
        trig_fn_index[k] = bytes[110 + k];
    bailoutest = int16_t(get16(bytes + 114));
    // Not stored in the block but derived from the restored radius, so the two cannot disagree.
    invert_mode = invert[0] != 0.0 ? 3 : 0;
}

void evolver_start_values()
{
    EvolverState& s = evolver_state;
    s.evolve_flags = 0;
    // Both ranges are centred on zero: 4.0 from -2.0 spans -2..2 and 3.0 from -1.5 spans
    // -1.5..1.5.
    s.range_x = 4.0;
    s.offset_x = s.new_offset_x = -2.0;
    s.range_y = 3.0;
    s.offset_y = s.new_offset_y = -1.5;
    s.discrete_x = s.discrete_y = 0;
    s.grid_size = 9;
    s.max_mutation = 1.0;
    s.mutation_reduction = 1.0;
}

int16_t any_gene_varied()
{
    GeneTable table = default_gene_table();
    if (read_gene_table(table) == 0)
        return 0;
    // The four positional modes are consecutive, so a range test covers them; random and spread
    // genes do not count.
    for (const GeneEntry& row : table)
        if (row.mode >= gene_x && row.mode <= gene_x_minus_y)
            return 1;
    return 0;
}

void set_gene_modes_up_to_level(int16_t level)
{
    GeneTable table = default_gene_table();
    read_gene_table(table);
    // Earlier modes are overwritten, not merged. Level 1 turns on the ten parameters alone, level
    // 2 adds the inside colour, 7 turns on every gene and 0 none.
    for (GeneEntry& row : table)
        row.mode = row.level <= level ? gene_random : gene_off;
    write_gene_table(table);
}
