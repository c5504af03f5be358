// The work list: rectangular work items that the drawing methods take,
// split and put back, and the driver that runs them.
#pragma once
#include <cstdint>

struct WorkItem {
    int16_t xxstart, xxstop, yystart, yystop;
    int16_t resume_row;
    int16_t sym;       // 0x01 rows mirrored, 0x02 columns mirrored, 0x10 / 0x20 tried
    int16_t pass;
    int16_t resume_col;
};

constexpr int MAX_WORK_ITEMS = 12;
constexpr int WORK_ITEM_BYTES = 16;

extern WorkItem work_list[MAX_WORK_ITEMS];
extern int16_t work_list_count;
// Set when add_work_item had to drop work because the list was full; the
// driver then ends the image as not resumable instead of complete.
extern int16_t work_list_overflowed;

// The current item.
extern int16_t xxstart, xxstop, yystart, yystop;
extern int16_t calc_xstart, calc_xstop, calc_ystart, calc_ystop;
extern int16_t work_resume_col, work_resume_row, work_pass, work_sym;

// Distance-estimator constants, per run of the list.
extern int16_t dem_mandel;
extern double dem_delta, dem_width, dem_toobig;
extern int16_t old_distest;

extern int16_t total_passes;
extern int16_t current_pass;

// Field by field, little-endian.
void encode_work_item(const WorkItem& item, uint8_t* bytes16);
WorkItem decode_work_item(const uint8_t* bytes16);

int16_t add_work_item(int16_t xfrom, int16_t xto, int16_t xbegin,
                      int16_t yfrom, int16_t yto, int16_t ybegin,
                      int16_t pass, int16_t sym);
int16_t merge_work_items();
void tidy_work_items();
int16_t run_work_list();

// The checks applied to a work list read back from the resume buffer: the
// buffer must hold at least 196 bytes, the count be 1..12 and every item lie
// inside the image and decode for the drawing mode.
bool work_item_is_sound(const WorkItem& item, char mode);
