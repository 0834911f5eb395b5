// The detector's image header and matrix views.
#include "face/detect/AFDImage.h"

#include <gtest/gtest.h>

// Cuts image headers and their pixels from an arena and checks sizes, row steps and alignment,
// then turns hand-made headers into matrix views. The arena owns what is cut from it, so
// destroying it ends the life of the images together. The views point at the caller's pixels, with
// no reference count, and a header that cannot be described yields a null view. The last test pins
// the table from orientation codes to degrees.
TEST(AFDImage, CreateImageCutsHeaderAndPixelsFromTheArena)
{
    FDMemManager* m = face_CreateMemManager(1 << 20, nullptr);
    FDImage* a = face_CreateImage(face_Size(1024, 10), FD_DEPTH_32S, 1, m);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->headerSize, 32);
    EXPECT_EQ(a->widthStep, 4096);
    EXPECT_EQ(a->data, reinterpret_cast<uint8_t*>(a) + 32);
    EXPECT_EQ(m->used, 32 + 4096 * 10);
    FDImage* b = face_CreateImage(face_Size(51, 51), FD_DEPTH_8U, 1, m);
    EXPECT_EQ(b->widthStep, 52);   // (51 x 8 + 31) >> 3 = 54, down to 52
    // Headers stay aligned after a piece of 4-byte multiples.
    face_AllocMem(4, m);
    FDImage* after = face_CreateImage(face_Size(3, 3), FD_DEPTH_8U, 1, m);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(after) % 8, 0u);
    FDImage* c = face_CreateImage(face_Size(37, 39), FD_DEPTH_16S, 1, m);
    // 37 samples of 2 bytes take 74 bytes; (37 x 16 + 31) >> 3 = 77 goes down to 76, a multiple of
    // 4.
    EXPECT_EQ(c->widthStep, 76);
    int buffer[4];
    FDImage* h = face_CreateImageHeader(face_Size(2, 2), FD_DEPTH_32S, 1, buffer, m);
    EXPECT_EQ(h->data, reinterpret_cast<uint8_t*>(buffer));
    EXPECT_EQ(face_CreateImage(face_Size(10, 10), FD_DEPTH_8U, 0, m), nullptr);
    face_DestroyMemManager(&m);
}

TEST(AFDImage, GetMatDescribesImagesAndRefusesWhatItCannot)
{
    uint8_t pixels[64 * 8];
    FDImage img{32, 10, 4, FD_DEPTH_8U, 1, 16, pixels};
    FDMat view{};
    // The odd start value shows that the call really writes 0 here rather than leaving the
    // variable alone.
    int32_t coi = -5;
    ASSERT_EQ(face_GetMat(&img, &view, &coi), &view);
    EXPECT_EQ(coi, 0);
    EXPECT_EQ(view.type, FD_MAT_MAGIC);   // 8-bit, one channel, step 16 > 10: not contiguous
    EXPECT_EQ(view.step, 16);
    EXPECT_EQ(view.rows, 4);
    EXPECT_EQ(view.cols, 10);
    EXPECT_EQ(view.data, pixels);
    EXPECT_EQ(view.refcount, nullptr);
    // One row: step 0 and contiguous.
    FDImage row{32, 8, 1, FD_DEPTH_32S, 1, 32, pixels};
    ASSERT_NE(face_GetMat(&row, &view, nullptr), nullptr);
    EXPECT_EQ(view.step, 0);
    EXPECT_EQ(view.type, FD_MAT_MAGIC | FD_MAT_CONTINUOUS | 3u);
    // A view is returned itself; the header stays untouched.
    FDMat other{};
    EXPECT_EQ(face_GetMat(&view, &other, nullptr), &view);
    EXPECT_EQ(other.type, 0u);
    FDMat empty = view;
    empty.data = nullptr;
    EXPECT_EQ(face_GetMat(&empty, &other, nullptr), nullptr);
    // Element types by depth, channels in the type word.
    const std::pair<uint32_t, int32_t> depths[] = {{FD_DEPTH_8U, 0}, {FD_DEPTH_8S, 1}, {FD_DEPTH_16S, 2},
                                                  {FD_DEPTH_32S, 3}, {FD_DEPTH_32F, 4}, {FD_DEPTH_64F, 5},
                                                  {FD_DEPTH_64S, 6}, {16, -1}, {12, -1}, {0x80000018u, -1}};
    for (auto [depth, type] : depths) {
        EXPECT_EQ(face_cvDepthToType(depth), type) << std::hex << depth;
        // A row step of 0 leaves the view's step to be worked out from width, channels and element
        // size.
        FDImage d{32, 2, 2, depth, 3, 0, pixels};
        FDMat* v = face_GetMat(&d, &view, nullptr);
        if (type < 0) {
            EXPECT_EQ(v, nullptr);
        } else {
            ASSERT_NE(v, nullptr);
            // The low three bits hold the element type and the next two the channels minus one, so
            // three channels add 2 x 8 = 16; 32-bit float gives 4 + 16 = 20.
            EXPECT_EQ(v->type & 31u, uint32_t(type + 16));
            EXPECT_EQ(v->step, 2 * 3 * face_cvPixSize(type));
            EXPECT_NE(v->type & FD_MAT_CONTINUOUS, 0u);
        }
    }
    // Headers no view can describe.
    FDImage bad = img;
    bad.data = nullptr;
    EXPECT_EQ(face_GetMat(&bad, &view, nullptr), nullptr);
    // Starting again from the good header leaves one wrong field at a time, so a refusal can be
    // pinned on that field.
    bad = img;
    bad.widthStep = 8;   // rows would overlap
    EXPECT_EQ(face_GetMat(&bad, &view, nullptr), nullptr);
    bad = img;
    bad.channels = 5;
    EXPECT_EQ(face_GetMat(&bad, &view, nullptr), nullptr);
    bad = img;
    bad.width = 0;
    EXPECT_EQ(face_GetMat(&bad, &view, nullptr), nullptr);
    bad = img;
    bad.headerSize = 31;
    EXPECT_EQ(face_GetMat(&bad, &view, nullptr), nullptr);
    EXPECT_EQ(face_GetMat(nullptr, &view, nullptr), nullptr);
    EXPECT_EQ(face_GetMat(&img, nullptr, nullptr), nullptr);
}

TEST(AFDImage, OrientationCodes)
{
    // Indexed by code - 1 and not in rising order: code 3 is 270 and code 4 is 180.
    const int32_t degrees[] = {0, 90, 270, 180, 30, 60, 120, 150, 210, 240, 300, 330};
    for (int code = 1; code <= 12; ++code)
        EXPECT_EQ(FROrientDegrees(code), degrees[code - 1]);
    EXPECT_EQ(FROrientDegrees(0), -1);
    EXPECT_EQ(FROrientDegrees(13), -1);
}
