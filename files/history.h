// The image history: a ring of maxhistory HistoryRecord snapshots (1352
// bytes each, little-endian fields, then the entry's file name whole) in one
// memory handle, history_ring.
#pragma once
#include <cstdint>

#include "platform/files.h"

// The record's fields end at 1352; the 80 bytes at 392 hold the file of the
// entry only as far as they reach, the field at 1352 holds it whole.
constexpr uint16_t HISTORY_WHOLE_FILE = 1352;
constexpr uint16_t HISTORY_BYTES = HISTORY_WHOLE_FILE + file_name_size;

extern int16_t history_newest;     // slot of the newest record
extern int16_t history_current;    // slot the history commands step from; -1 before the first record
extern int16_t history_skip_next;  // the next image start stores nothing

// Fills a record (HISTORY_BYTES) from the current state.
void build_history_record(uint8_t* record);
// Puts a record back into the settings.
void apply_history_record(const uint8_t* record);

void history_save();
void history_restore(int16_t slot);
// The two history commands: back (-1) or forward (+1); then the restore,
// history_skip_next set and a new calculation requested.  0 when they did
// nothing.
int16_t history_step(int16_t direction);
// Forgets the ring positions (a new ring).
void history_reset();
