// Made by scripts/gen_face_track_models.py; do not edit. The tracker's
// mean-shape models: constructed mean shapes, and zero stage matrices,
// score weights and yaw weights (zero-initialised, no literal data).

#include "face/track/FOTModels.h"

const float fot_mean_shape39[78] = {
    50.30f, 77.30f,  // 0
    53.00f, 106.70f,  // 1
    66.00f, 136.10f,  // 2
    100.80f, 161.10f,  // 3
    134.40f, 136.10f,  // 4
    147.40f, 106.70f,  // 5
    150.10f, 77.30f,  // 6
    66.00f, 69.40f,  // 7
    71.50f, 65.70f,  // 8
    76.90f, 64.30f,  // 9
    82.40f, 65.70f,  // 10
    87.90f, 68.80f,  // 11
    82.40f, 71.80f,  // 12
    76.90f, 72.50f,  // 13
    71.50f, 71.80f,  // 14
    112.50f, 69.40f,  // 15
    118.00f, 65.70f,  // 16
    123.50f, 64.30f,  // 17
    128.90f, 65.70f,  // 18
    134.40f, 68.80f,  // 19
    128.90f, 71.80f,  // 20
    123.50f, 72.50f,  // 21
    118.00f, 71.80f,  // 22
    87.20f, 103.30f,  // 23
    113.20f, 103.30f,  // 24
    79.70f, 125.20f,  // 25
    90.60f, 120.40f,  // 26
    100.20f, 121.10f,  // 27
    109.80f, 120.40f,  // 28
    120.70f, 125.20f,  // 29
    109.80f, 130.70f,  // 30
    100.20f, 132.00f,  // 31
    90.60f, 130.70f,  // 32
    92.00f, 124.50f,  // 33
    100.20f, 124.80f,  // 34
    108.40f, 124.50f,  // 35
    108.40f, 125.90f,  // 36
    100.20f, 126.20f,  // 37
    92.00f, 125.90f,  // 38
};

const float fot_mean_shape10[20] = {
    33.00f, 34.70f,  // 0
    43.95f, 34.40f,  // 1
    56.25f, 34.70f,  // 2
    67.20f, 34.40f,  // 3
    43.60f, 51.65f,  // 4
    56.60f, 51.65f,  // 5
    39.85f, 62.60f,  // 6
    50.10f, 60.55f,  // 7
    60.35f, 62.60f,  // 8
    50.10f, 66.00f,  // 9
};

const float fot_mean_shape5[10] = {
    76.94f, 68.75f,  // 0
    123.46f, 68.75f,  // 1
    100.30f, 104.20f,  // 2
    79.70f, 125.20f,  // 3
    120.70f, 125.20f,  // 4
};

const int16_t fot_full_rect_stages[4][78 * 2809] = {};
const int16_t fot_full_shape_stages[4][78 * 2809] = {};
const int16_t fot_small_stages[4][20 * 721] = {};
const int16_t fot_five_stages[4][10 * 361] = {};
const int64_t fot_full_score[2304] = {};
const int64_t fot_small_score[720] = {};
const float fot_yaw_weights[48] = {};
