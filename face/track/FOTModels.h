#pragma once

// The tracker's compiled-in model tables (FOTModelData.cpp, made by
// scripts/gen_face_track_models.py). Mean shapes are {x, y} pairs in the
// model's square; a stage matrix has 2 x points rows (x then y of each
// point) of feature-length int16 weights, the last column multiplying the
// bias 4096.

#include <cstdint>

extern const float fot_mean_shape39[78];  // 200-pixel square
extern const float fot_mean_shape10[20];  // 100-pixel square
extern const float fot_mean_shape5[10];   // 200-pixel square

extern const int16_t fot_full_rect_stages[4][78 * 2809];   // from rectangles
extern const int16_t fot_full_shape_stages[4][78 * 2809];  // from a shape
extern const int16_t fot_small_stages[4][20 * 721];
extern const int16_t fot_five_stages[4][10 * 361];

extern const int64_t fot_full_score[2304];  // descriptors of points 7-38
extern const int64_t fot_small_score[720];  // all 10 points; five points use the first 360

extern const float fot_yaw_weights[48];
