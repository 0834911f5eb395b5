#pragma once

// The numeric core of the landmark tracker: its image record, the face crop
// resampled to the model's square in grey, the gradient images, the 72-value
// gradient-orientation descriptor around each landmark, one integer
// regression step, the confidence score, and the mapping of shapes between
// the normalised square and frame pixels.
//
// Integer and fixed-point arithmetic throughout except the shapes (f32).

#include <cstdint>

#include "imaging/PXImageOffscreen.h"

// The tracker's image: header and pixels in one allocation, the pixels right
// after the header, rows without gaps.
struct FOTWorkImage {
    int64_t width;
    int64_t height;
    void* pixels;
};

// Pixel types of CreateImage.
enum : int64_t {
    FOT_PIX_U8 = 0,
    FOT_PIX_I16 = 1,
    FOT_PIX_8BYTES = 2,
    FOT_PIX_4BYTES = 3,
};

// The frame handed to the tracker (from the caller's image descriptor).
struct FOTImage {
    uint64_t format;   // IMG_FMT_BGR24, IMG_FMT_YUYV, IMG_FMT_I420(B), IMG_FMT_GRAY, IMG_FMT_NV12/21
    uint8_t* plane;    // first plane (the luma plane of YUV formats)
    int64_t width;
    int64_t height;
    int64_t pitch;     // bytes per row of the first plane
};

struct FOTRect {
    int64_t x;
    int64_t y;
    int64_t width;
    int64_t height;
};

// One output landmark in frame pixels.
struct FOTPoint {
    int64_t x;
    int64_t y;
};

// One shape point.
struct FOTPoint2f {
    float x;
    float y;
};

enum : int64_t { FOT_DESC_LEN = 72, FOT_BIAS = 4096 };

// Codes of the crop and the per-face tracking.
enum : long {
    FOT_OK = 0,
    FOT_ERR_TRACKER = 2,
    FOT_ERR_POINTS = 3,
    FOT_ERR_CROP = 5,    // no starting points, or a crop without area
    FOT_ERR_FRAME = 7,   // null or unusable frame, or an unsupported format
    FOT_LOST = 8,
};

// The compiled gradient tables. Magnitude: entry |dy| + 256|dx| is
// floor(sqrt(dx^2 + dy^2) + 0.5). Orientation: row |dy|, column dx + 255,
// atan2(|dy|, dx) in whole degrees (0 ... 180), truncated.
const uint16_t* fot_magnitude_table();   // 256 * 256 entries
const uint16_t* fot_orientation_table(); // 256 * 511 entries

// Descriptor weight tables. Angle t (0 ... 359): {lower bin 0 ... 7, its
// weight 1 ... 89}; the next bin (mod 8) gets 90 - weight.
extern const int32_t fot_angle_bins[360][2];
// Patch offsets k: {lower cell -1 ... 2, its weight}; the next cell gets
// T - weight. T is 5, 3 and 20 for the patches of 15, 9 and 30.
extern const int32_t fot_cell_weights15[15][2];
extern const int32_t fot_cell_weights9[9][2];
extern const int32_t fot_cell_weights30[30][2];

FOTWorkImage* CreateImage(void* memctx, int64_t width, int64_t height, int64_t type);
void ReleaseImage(void* memctx, FOTWorkImage* image);
void ReleaseImageChar(void* memctx, FOTWorkImage** image);
// Header at the start of block, one-byte (setImageChar) or four-byte
// (setImage) pixels after it; *out gets the header; returns the address just
// past the pixels.
uint8_t* setImageChar(uint8_t* block, int64_t width, int64_t height, FOTWorkImage** out);
uint8_t* setImage(uint8_t* block, int64_t width, int64_t height, FOTWorkImage** out);

// Grey face crop into the (square) work image; records the crop and the scale
// (work side / crop side). 0; 5 for a crop without area or an image that
// cannot hold it; 7 for a missing or unsupported frame.
long norm_face(FOTWorkImage* work, const FOTImage* frame, int64_t modelSize, FOTRect* outCrop,
               float* outScale, int64_t tracked, FOTRect rect, int64_t orientation);

void cal_gradient(const FOTWorkImage* work, FOTWorkImage* magnitude, FOTWorkImage* orientation,
                  const uint16_t* orientationTable);

long extract_sifts(const FOTPoint2f* shape, int64_t n, int64_t patch, const FOTWorkImage* magnitude,
                   const FOTWorkImage* orientation, int64_t* features, int64_t* scratch);
long compute_sift(int64_t patch, const FOTWorkImage* magnitude, const FOTWorkImage* orientation,
                  int64_t* desc, const FOTPoint2f* point);
long get2d_hist(const FOTWorkImage* orientation, const FOTWorkImage* magnitude,
                const int32_t (*cellWeights)[2], int64_t total, int64_t* desc, FOTRect patch);
// The two-pass normalisation of compute_sift on n values: clipped at
// 209715 / 2^20, then unit length in units of 2^-12.
void norm_sift(int64_t* values, int64_t n);
long get_featrct(const FOTPoint2f* point, int64_t patch, const FOTWorkImage* image, FOTRect* out);
long locate_bin(double v, const double* edges, int64_t n);

void cal_offsets(const int16_t* matrix, const int64_t* features, int64_t* offsets, int64_t n);
bool update_points(FOTPoint2f* shape, const float* offsets, int64_t n);
long get_socre(const int64_t* features, const int64_t* weights, int64_t count, float* score);
void Gemm(const int16_t* p, const int64_t* q, int64_t* r, int64_t m, int64_t a, int64_t b);

void init_points(FOTPoint2f* dst, const FOTPoint2f* src, int64_t n);
long norm_points(const FOTPoint2f* shape, FOTPoint2f* out, int64_t n, int64_t cropX, int64_t cropY,
                 float scale);
long norm_pointsback(const FOTPoint2f* shape, FOTPoint2f* out, int64_t n, int64_t cropX,
                     int64_t cropY, float scale);
