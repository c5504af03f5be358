// The evolver's gene table: the 21 settings (genes) the evolver can vary,
// each with the routine that varies it, its mode and its level; kept in the
// memory handle gene_table_handle as 25-byte rows.  Also the start values
// of the evolver state, the copy of the gene values in gene_save_handle and
// the gene-mode helpers.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

constexpr int gene_count = 21;
constexpr size_t gene_row_bytes = 25;
constexpr size_t gene_table_bytes = gene_count * gene_row_bytes;   // 525
constexpr size_t gene_values_bytes = 116;

// Gene modes.
enum GeneMode : int16_t {
    gene_off = 0, gene_x = 1, gene_y = 2, gene_x_plus_y = 3, gene_x_minus_y = 4,
    gene_random = 5, gene_spread = 6,
};

// The settings a gene can vary.  A row names its setting by this number.
enum GeneSetting : uint16_t {
    setting_param_first = 1,     // type parameters 1..10: ids 1..10
    setting_inside = 11,
    setting_outside = 12,
    setting_decomp = 13,         // the first decomposition word
    setting_invert_first = 14,   // inversion radius, centre x, centre y: 14..16
    setting_fn_first = 17,       // fn1..fn4 indexes: 17..20
    setting_bailoutest = 21,
};

// The vary routines; a row names its routine by this number.
enum GeneRoutine : uint32_t {
    routine_parameter = 1,
    routine_inside = 2,
    routine_outside = 3,
    routine_decomposition = 4,
    routine_inversion = 5,
    routine_trig = 6,
    routine_bailout_test = 7,
};

struct GeneEntry {
    uint16_t setting = 0;
    uint32_t routine = 0;
    int16_t mode = 0;
    char name[16] = {};
    uint8_t level = 0;   // 1 parameters ... 7 inversion
};
using GeneTable = std::array<GeneEntry, gene_count>;

// The 21 rows as start-up builds them.
GeneTable default_gene_table();
// One row in and out of its 25 bytes: u16 setting, u32 routine, s16 mode,
// 16-byte name, u8 level (little-endian).
void encode_gene_row(const GeneEntry& row, uint8_t* out);
GeneEntry decode_gene_row(const uint8_t* in);

// Builds the rows, allocates gene_table_handle when it is 0 and copies the
// rows into it; 1 on success, 0 when the handle could not be had or written.
int16_t init_gene_table();
// Makes sure the table exists (building it when the handle is 0); 1 when it does.
int16_t ensure_gene_table();
// Reads and writes the table through gene_table_handle; 1 on success
// (reading leaves `table` unchanged on failure).
int16_t read_gene_table(GeneTable& table);
int16_t write_gene_table(const GeneTable& table);

// Mode 0 copies the gene values (the ten type parameters, inside, outside,
// the first decomposition word, the inversion values, the fn indexes and the
// bailout test) into gene_save_handle, allocating it when it is 0; mode 1
// copies them back and sets invert_mode to 3 when the radius is not 0, else
// 0.  Other modes do nothing.
void save_restore_gene_values(int16_t mode);

// The evolver state's start values (the evolver_start_values neighbour).
void evolver_start_values();

// 1 when some gene's mode is x, y, x+y or x-y.
int16_t any_gene_varied();
// Every gene of level at most `level` gets mode random, every other off.
void set_gene_modes_up_to_level(int16_t level);
