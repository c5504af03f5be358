// Inverse-iteration Julia sets and the ring of point pairs they walk.
#pragma once
#include <cstdint>

// A ring of point pairs: float32 pairs in the float forms, s32 pairs in the
// fixed forms, 8 bytes a slot; it holds at most capacity - 1 pairs.
struct PointQueue {
    int32_t capacity = 0;
    int32_t front = 0;
    int32_t back = 0;
    int32_t length = 0;
    int32_t max_length = 0;
    float max_pair[2] = {0, 0};
    uint8_t* storage = nullptr;
};
extern PointQueue point_queue;

// Storage for size pairs, halving down to 2,048 while it cannot be had:
// 1 with the ring cleared, 0 (capacity 0) when refused (also for size <= 1,024).
int16_t point_queue_init(int32_t size);
void point_queue_free();
void point_queue_clear();
int16_t point_queue_is_empty();
int16_t point_queue_is_full();
int16_t point_queue_push_float(double x, double y);
int16_t point_queue_enqueue_float(double x, double y);
int16_t point_queue_push_long(int32_t x, int32_t y);
int16_t point_queue_enqueue_long(int32_t x, int32_t y);
// The newest pair (pop) or the oldest (dequeue); (0, 0) when empty.
void point_queue_pop_float(double& x, double& y);
void point_queue_dequeue_float(double& x, double& y);
void point_queue_pop_long(int32_t& x, int32_t& y);
void point_queue_dequeue_long(int32_t& x, int32_t& y);

// The hits a pixel takes (parameter 3) as the set-up takes and writes them
// back: its whole part held to 1..colours - 1.
int16_t inverse_julia_hits(double p);
// The inverse-Julia branch of the orbit set-ups; 1.
int16_t inverse_julia_setup(bool fixed);
int16_t inverse_julia_draw();
int16_t inverse_julia_step_float(void*, void*, void*);
int16_t inverse_julia_step_fixed(void*, void*, void*);
