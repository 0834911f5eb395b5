#pragma once
// Channel access: moves samples between an image region in one of the
// library's layouts and separate one-channel planes, in both directions.
// Every routine takes its direction last: non-zero loads (image to planes),
// zero stores (planes to image). Image side: the region's first sample and
// the image's pitch; plane side: a pointer and a pitch per plane. C1 and C2
// are the first and second chroma sample of the layout in memory order.
// Pair layouts move whole pairs (even widths), Y8U4V4 whole groups of 8.
#include <cstdint>

// Sample types: code & 0xFF0 of FRImgFormat, and 0x2020 for 16-bit samples
// of which the top two bits are unused.
enum : uint32_t { FR_SAMPLE_U16 = 0x020, FR_SAMPLE_U14 = 0x2020 };

// Sample j of a row is image sample index + j * step; both sides of the
// sample size of sampleType (1 or 2 bytes), both pitches in samples.
// 0, or -701 for another sample size (nothing moved).
long FRAccessChannel(void* image, uint32_t imagePitch, void* plane, uint32_t planePitch, uint32_t width,
                     int32_t height, int32_t step, int32_t index, uint32_t sampleType, int64_t toPlane);

// All channels at once; pitches in bytes; Y rows of width samples, C1 and
// C2 rows of width / 2.
void FRAccessChannel_YC1YC2(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint8_t* c1,
                            int32_t c1Pitch, uint8_t* c2, int32_t c2Pitch, uint32_t width, int32_t height,
                            int64_t toPlane);
void FRAccessChannel_C1YC2Y(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint8_t* c1,
                            int32_t c1Pitch, uint8_t* c2, int32_t c2Pitch, uint32_t width, int32_t height,
                            int64_t toPlane);
void FRAccessChannel_Y1VY0U(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint8_t* c1,
                            int32_t c1Pitch, uint8_t* c2, int32_t c2Pitch, uint32_t width, int32_t height,
                            int64_t toPlane);
void FRAccessChannel_Y8C44(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint8_t* c1,
                           int32_t c1Pitch, uint8_t* c2, int32_t c2Pitch, uint32_t width, int32_t height,
                           int64_t toPlane);
// An interleaved chroma plane: pair k to C1[k], C2[k].
void FRAccessChannel_C1C2(uint8_t* chroma, int32_t chromaPitch, uint8_t* c1, int32_t c1Pitch, uint8_t* c2,
                          int32_t c2Pitch, uint32_t pairs, int32_t height, int64_t toPlane);
// Three interleaved samples per pixel, with sample widths converted:
// 0x010/0x010 copies; 0x2020/0x020 shifts by 2 (stores round); 0x2020/0x010
// loads (sample + 32) >> 6, at most 255, and stores plane << 6. 16-bit
// pitches count samples. Other pairs of types move nothing.
void FRAccessChannel_YC1C2(void* image, int32_t imagePitch, uint32_t imageType, void* y, int32_t yPitch, void* c1,
                           int32_t c1Pitch, void* c2, int32_t c2Pitch, uint32_t planeType, uint32_t width,
                           int32_t height, int64_t toPlane);

// Luma only, into or from a u8 plane; pitches in bytes. The RGB layouts
// load the pixel's luma and store by shifting all three channels by the
// change of luma, clamped.
void FRAccessLuminChannel_Y8C44(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint32_t width,
                                int32_t height, int64_t toPlane);
void FRAccessLuminChannel_Y1VY0U(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint32_t width,
                                 int32_t height, int64_t toPlane);
void FRAccessLuminChannel_Y2C11(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint32_t width,
                                int32_t height, int64_t toPlane);
void FRAccessLuminChannel_RGB888(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint32_t width,
                                 int32_t height, int64_t toPlane);
void FRAccessLuminChannel_BGR888(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint32_t width,
                                 int32_t height, int64_t toPlane);
void FRAccessLuminChannel_RGB565(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint32_t width,
                                 int32_t height, int64_t toPlane);
