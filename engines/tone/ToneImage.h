#pragma once

#include <cstdint>

// Image records and return codes shared by the exposure (ACE_) and the
// white-balance (AWB_) engines. Images are borrowed: the engines never keep
// or free the pixel memory they are given.

typedef unsigned char uchar;

enum : long {
    TONE_OK = 0,
    TONE_ERR_ARG = -2,        // empty handle, missing argument, or a format outside the operation's set
    TONE_ERR_FORMAT = -101,   // pixel format the operation cannot process
    TONE_ERR_MEMORY = -201,   // a table or working buffer could not be allocated
};

// Pixel format codes of ToneImage::format.
enum : int {
    TONE_FORMAT_BGR8 = 1,     // 8-bit blue, green, red; three bytes a pixel
    TONE_FORMAT_GRAY8 = 2,    // 8-bit grey
    TONE_FORMAT_BGR16 = 3,    // 16-bit blue, green, red; three uint16 a pixel
    TONE_FORMAT_GRAY16 = 4,   // 16-bit grey
};

struct ToneImage
{
    int width;
    int height;
    int format;
    int pitch;                // bytes from one row to the next
    uchar* pixels;
};

// A rectangle of a larger image: the region operations measure and change
// only these pixels, but measure against the whole image's size.
struct ToneRegion
{
    int imageWidth;
    int imageHeight;
    int format;
    int width;
    int height;
    int pitch;
    uchar* pixels;            // first pixel of the region
};

// Samples per pixel and bytes per sample of a format code; 0 for an unknown code.
inline int toneChannels(int format)
{
    return format == TONE_FORMAT_BGR8 || format == TONE_FORMAT_BGR16 ? 3
         : format == TONE_FORMAT_GRAY8 || format == TONE_FORMAT_GRAY16 ? 1 : 0;
}
inline int toneSampleBytes(int format)
{
    return format == TONE_FORMAT_BGR8 || format == TONE_FORMAT_GRAY8 ? 1
         : format == TONE_FORMAT_BGR16 || format == TONE_FORMAT_GRAY16 ? 2 : 0;
}
