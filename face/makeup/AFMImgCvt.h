#pragma once

// Whole-image colour conversions of the makeup engine between packed BGR
// (3 bytes a pixel, B G R) and its YUV layouts, pixel for pixel the
// arithmetic of AFMColor.h. Pitches are signed byte counts per row, each
// side advancing by its own; widths and heights are pixels (nothing for 0
// or less). Layouts with several planes take an array of plane pointers (Y
// first, then the chroma planes in the order of the name) and an array of
// their pitches. Nothing is checked: pointers and pitches must hold the
// rows. Pixels that do not fill a whole chroma group are left untouched.
//
// Chroma shared by pixels is reduced from the per-pixel values either as the
// clamped mean of the limited 8-bit values ((a + b + 1) >> 1, (a + b + c +
// d + 2) >> 2) or as the Q15 mean of the unrounded terms, rounded once; the
// decoders give every pixel of a group the group's chroma. Layouts:
//   YUV        3 bytes a pixel Y U V
//   UYVY, YUYV, Y1VY0U, YYUV   4 bytes a pair (U Y0 V Y1; Y0 U Y1 V;
//              Y1 V Y0 U with Y0 the left pixel; Y0 Y1 U V), clamped mean;
//              their decoders walk from the last row and the right end back
//   Y8U4V4     16 bytes a group of 8: Y0..Y7, U of the 4 pairs, V of them;
//              Q15 mean; the last width mod 8 pixels untouched
//   YUV420LP, YUV420VU   Y plane and one interleaved U V (or V U) plane at
//              half width and height; Q15 mean of 2 x 2
//   YUV422LP   Y plane and an interleaved U V plane at half width; Q15 mean
//   YUV422Planar   Y, U, V planes, chroma at half width; clamped mean
//   YUV444Planar   Y, U, V planes of full size
//   YUV420Planar   Y, U, V planes, chroma at half width and height; clamped
//              mean of four
// 4:2:2 layouts convert width / 2 pairs a row, 4:2:0 layouts also rows in
// pairs (nothing below a height of 2).

#include <cstdint>

void afmBGRIMG2YUV(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height);
void afmYUVIMG2BGR(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height);
void afmBGRIMG2UYVY(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height);
void afmUYVYIMG2BGR(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height);
void afmBGRIMG2YUYV(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height);
void afmYUYVIMG2BGR(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height);
void afmBGRIMG2Y1VY0U(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height);
void afmY1VY0UIMG2BGR(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height);
void afmBGRIMG2YYUV(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height);
void afmYYUVIMG2BGR(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height);
void afmBGRIMG2Y8U4V4(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height);
void afmY8U4V4IMG2BGR(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height);

void afmBGRIMG2YUV420LP(const uint8_t* src, int64_t srcPitch, uint8_t* const* dst, const int64_t* dstPitch,
                        int64_t width, int64_t height);
void afmYUV420LPIMG2BGR(const uint8_t* const* src, const int64_t* srcPitch, uint8_t* dst, int64_t dstPitch,
                        int64_t width, int64_t height);
void afmBGRIMG2YUV420VU(const uint8_t* src, int64_t srcPitch, uint8_t* const* dst, const int64_t* dstPitch,
                        int64_t width, int64_t height);
void afmYUV420VUIMG2BGR(const uint8_t* const* src, const int64_t* srcPitch, uint8_t* dst, int64_t dstPitch,
                        int64_t width, int64_t height);
void afmBGRIMG2YUV422LP(const uint8_t* src, int64_t srcPitch, uint8_t* const* dst, const int64_t* dstPitch,
                        int64_t width, int64_t height);
void afmYUV422LPIMG2BGR(const uint8_t* const* src, const int64_t* srcPitch, uint8_t* dst, int64_t dstPitch,
                        int64_t width, int64_t height);
void afmBGRIMG2YUV422Planar(const uint8_t* src, int64_t srcPitch, uint8_t* const* dst, const int64_t* dstPitch,
                            int64_t width, int64_t height);
void afmYUV422PlanarIMG2BGR(const uint8_t* const* src, const int64_t* srcPitch, uint8_t* dst, int64_t dstPitch,
                            int64_t width, int64_t height);
void afmBGRIMG2YUV444Planar(const uint8_t* src, int64_t srcPitch, uint8_t* const* dst, const int64_t* dstPitch,
                            int64_t width, int64_t height);
void afmYUV444PlanarIMG2BGR(const uint8_t* const* src, const int64_t* srcPitch, uint8_t* dst, int64_t dstPitch,
                            int64_t width, int64_t height);
void afmBGRIMG2YUV420Planar(const uint8_t* src, int64_t srcPitch, uint8_t* const* dst, const int64_t* dstPitch,
                            int64_t width, int64_t height);
void afmYUV420PlanarIMG2BGR(const uint8_t* const* src, const int64_t* srcPitch, uint8_t* dst, int64_t dstPitch,
                            int64_t width, int64_t height);

// Exchange the first and third byte of every pixel (one and the same
// operation under two names).
void afmBGRIMG2RGB(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height);
void afmRGBIMG2BGR(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height);
// One luma byte a pixel; unlike the other readers it weights the first byte
// of a pixel as red (9798), the second as green and the third as blue.
void afmBGRIMG2Y(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height);

// One hue byte (afmYUV2Hue's ratio) a pixel from YUYV pairs, Y1VY0U pairs or
// 3-byte Y U V pixels. The pair layouts convert width rounded down to even
// and leave a last odd destination column unwritten.
void afmYUYVIMG2Hue(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height);
void afmYUVIMG2Hue(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height);
void afmY1VY0UIMG2Hue(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height);
