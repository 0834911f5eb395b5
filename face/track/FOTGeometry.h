#pragma once

// Shape geometry of the landmark tracker: rotations of shapes and crops by
// quarter turns and by an in-plane angle, the similarity fit between a shape
// and the mean shape that places the crop, the yaw estimate, temporal
// smoothing, bounds and clamps; and the image and shape utilities of the
// same family.

#include <cstdint>

#include "face/track/FOTImage.h"

// A point (x, y) maps to (m0 x + m1 y + m2, m3 x + m4 y + m5).
struct FOTAffine {
    float m0, m1, m2, m3, m4, m5;
};

long get_rotamat(int64_t w, int64_t h, FOTAffine* out, float angle);
long get_rotagl(const FOTPoint2f* shape, int64_t n, float* angle);
long affine_shape(FOTPoint2f* out, const FOTPoint2f* shape, int64_t n, const FOTAffine* m);
long affine_image(FOTWorkImage* out, const FOTWorkImage* in, const FOTAffine* m);
// Quarter turns (2, 3) and the half turn (4) of a square u8 image (the
// output's size governs); 0, or -1 for a missing image or one too small.
long rota_img(FOTWorkImage* out, const FOTWorkImage* in, int64_t code);
long rota_shape(FOTPoint2f* out, const FOTPoint2f* shape, int64_t n, int64_t w, int64_t h, int64_t code);
// Least-squares similarity {A, B, Tx, Ty} taking model q onto p over the
// indices first ... last (inclusive): p = (A qx - B qy + Tx, B qx + A qy + Ty).
// 0; all zero for a degenerate set; -1 for a missing argument or an index
// range or coordinates it cannot use.
long GetAffine4Param_fot(const FOTPoint2f* p, const FOTPoint2f* q, const float* weights, const int64_t* mask,
                         float* out, int64_t first, int64_t last);
long get_rect(const FOTPoint2f* p, const FOTPoint2f* q, int64_t n, int64_t w, int64_t h, FOTRect* out);
long affine_pnts_xy(FOTPoint2f* shape, const FOTPoint2f* ref, int64_t n, const int64_t* weights);
float predict_yaw(const FOTPoint2f* points, int64_t n);
long avg2pnts(const FOTPoint2f* prev, const FOTPoint2f* cur, int64_t n, FOTPoint2f* out, int64_t orientation,
              int64_t flag, float a);
long get_shape_bound(const FOTPoint2f* shape, int64_t n, FOTRect* out);
bool check_pnts_in(const FOTPoint* points, int64_t n);
long check_mouth_pnt(FOTPoint2f* shape, int64_t n);
long bound_output(FOTPoint* points, int64_t n, int64_t xmin, int64_t ymin, int64_t xmax, int64_t ymax);

// Utilities of the family.
long ResizeImageBili(FOTWorkImage* out, const FOTWorkImage* in);
long ResizeImageChar(FOTWorkImage* out, const FOTWorkImage* in);
long GaussBlur(FOTWorkImage* out, const FOTWorkImage* in, const int64_t* kernel, int64_t length);
long Filter1D(FOTWorkImage* out, const FOTWorkImage* in, const int64_t* kernel, int64_t length, int64_t vertical);
long smooth_img(FOTWorkImage* first, FOTWorkImage* second, int64_t code);
long ClipImageROI(FOTWorkImage* out, const FOTWorkImage* in, FOTRect window);
long bgr2gray(FOTWorkImage* out, const FOTImage* frame);
long get_pnts_ratio(const FOTPoint2f* shape, int64_t n, float* mean, float* width, float* height);
long zero2edge(FOTWorkImage* image, const FOTPoint2f* quad);
long set_line(FOTWorkImage* image, FOTPoint2f from, FOTPoint2f to);
long affine_bound(const int64_t* rect, const FOTAffine* m, FOTPoint2f* quad);
long smooth_grad_y(FOTWorkImage* image, int64_t row);
long smooth_grad_x(FOTWorkImage* image, int64_t x0, int64_t x1);
long smooth_grad_xy(FOTWorkImage* image, int64_t x0, int64_t x1, int64_t y0, int64_t y1);
long predict_cheek(const FOTPoint2f* in, int64_t m, const float* weights, FOTPoint2f* out, int64_t k);

struct FOTIntPoint {
    int32_t x;
    int32_t y;
};
long change_pnts(FOTIntPoint* out, const FOTIntPoint* in, int64_t code);
long change_large(FOTPoint* points);
