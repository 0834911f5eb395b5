#pragma once

#include <cstdint>

// The image descriptor exchanged with the procedural engines (noise
// reduction, face detection, face salon). A format code names the layout;
// up to four planes with their row pitches in bytes.
struct __tag_IMG_OFFSCREEN
{
    uint32_t format;
    int32_t width;
    int32_t height;
    uint8_t* plane[4];
    int32_t pitch[4];
};

typedef __tag_IMG_OFFSCREEN IMG_OFFSCREEN;

// A landmark point in image coordinates, as the face engines exchange them.
struct __tag_point
{
    int32_t x;
    int32_t y;
};

// A rectangle of the face library and its matting, half-open: columns left
// to right - 1, rows top to bottom - 1.
struct FRRect
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Pixel format codes of __tag_IMG_OFFSCREEN.
enum : uint32_t {
    IMG_FMT_RGB565_A = 0x101,  // one plane, 16 bits per pixel
    IMG_FMT_RGB565_B = 0x105,  // one plane, 16 bits per pixel
    IMG_FMT_BGR24 = 0x201,     // one plane, 3 bytes per pixel
    IMG_FMT_RGB24 = 0x204,     // one plane, 3 bytes per pixel, the other channel order
    IMG_FMT_YUV444 = 0x401,    // one plane, bytes Y U V per pixel
    IMG_FMT_YUYV = 0x501,      // one plane, 4:2:2, Y0 U Y1 V per pixel pair
    IMG_FMT_UYVY = 0x503,      // one plane, 4:2:2, U Y0 V Y1
    IMG_FMT_Y1VY0U = 0x506,    // one plane, 4:2:2, Y1 V Y0 U
    IMG_FMT_I420 = 0x601,      // planes Y, U, V; chroma halved both ways
    IMG_FMT_YUV422P = 0x603,   // planes Y, U, V; chroma halved horizontally
    IMG_FMT_YUV444P = 0x604,   // three full-size planes
    IMG_FMT_I420B = 0x605,     // three planes, 4:2:0
    IMG_FMT_GRAY = 0x701,      // one 8-bit luma plane
    IMG_FMT_NV12 = 0x801,      // Y plane, then interleaved U V of half height
    IMG_FMT_NV21 = 0x802,      // Y plane, then interleaved V U of half height
    IMG_FMT_YUV422LP = 0x803,  // Y plane, then interleaved U V of full height
    IMG_FMT_Y8U4V4 = 0xB03,    // groups of 8 pixels: 8 Y, 4 U, 4 V bytes
};
