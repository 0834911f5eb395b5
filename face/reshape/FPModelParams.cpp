/*
 * Turns an intensity into a strength pair and moves offsets by it. The Init functions fill the
 * model's strengths, and the UpdateValue functions rewrite dx and dy in place, leaving them alone
 * if a pointer is null.
 */
#include "face/reshape/FPModelParams.h"

void FPInitBubble(int32_t intensity, FPDistortModel* model)
{
    if (!model)
        return;
    const int32_t s = int32_t(int64_t(intensity) * 65536 * 3 / 1000);
    model->strengthX = s;
    model->strengthY = s;
}

void FPUpdateValueBubble(int32_t t, int32_t* dx, int32_t* dy, const int32_t* strength)
{
    if (!dx || !dy || !strength)
        return;
    const int64_t s = strength[0];
    // At intensity 100, s is 19660, so f is 13108 (0.4) at the centre, where t = 0, and exactly
    // 32768 at the rim.
    const int64_t f = ((int64_t(t) * s) >> 15) - s + 32768;
    *dx = int32_t((int64_t(*dx) * f) >> 15);
    *dy = int32_t((int64_t(*dy) * f) >> 15);
}

void FPInitSharpChin(int32_t intensity, FPDistortModel* model)
{
    if (!model)
        return;
    const int32_t v = int32_t(int64_t(intensity) * 262144 / 1000);
    if (model->orientation == 1 || model->orientation == 4) {
        model->strengthY = v;
        model->strengthX = v >> 1;
    } else {
        model->strengthX = v;
        model->strengthY = v >> 1;
    }
}

void FPUpdateValueSharpChin(int32_t t, int32_t* dx, int32_t* dy, const int32_t* strength)
{
    if (!dx || !dy || !strength)
        return;
    const int64_t x = *dx, y = *dy, s0 = strength[0], s1 = strength[1];
    // The vertical amplitude is taken in 32 bits before the shift.
    const int32_t ampY = int32_t(s1 - ((s1 * t) >> 15));
    *dy = int32_t((y * (int64_t(ampY >> 5) + 32768)) >> 15);
    // The added 2^47 becomes 32768 after the shift, the 1.0 in 1 + (0.6 + y / 2) * (1 - t). y is
    // the copy from before *dy changed.
    const int64_t k = ((((y >> 1) + 19661) * (32768 - int64_t(t))) * (int64_t(1) << 17) + (int64_t(1) << 47)) >> 32;
    *dx = int32_t(x + ((s0 * (((k * x) >> 15) - x)) >> 15));
}

void FPGetCenterBubble(int32_t* cx, int32_t* cy)
{
    if (cx)
        *cx = 0;
    if (cy)
        *cy = 0;
}

void FPGetCenterSharpChin(int32_t* cx, int32_t* cy)
{
    if (cx)
        *cx = 0;
    if (cy)
        *cy = 6554;
}
