/*
 * Checks that 3-byte and 4-byte pixel buffers have packed rows, that a clone owns separate memory
 * with the same size, bytes and dynamic type, and that a negative dimension gives a null pointer
 * instead of a buffer.
 */
#include "pipeline/PXBGRData.h"

#include <gtest/gtest.h>
#include <cstring>
#include <memory>

TEST(PXBGRData, StrideAndCloneSize)
{
    struct Case { int w, h, bpp, stride; std::size_t bytes; };
    // Rows carry no padding: width 3 at 3 bytes gives stride 9, and 2 rows give 18 bytes. Zero
    // width still gives an object, with 0 bytes.
    const Case cases[] = {{3, 2, 3, 9, 18}, {1, 1, 3, 3, 3}, {400, 300, 3, 1200, 360000},
                          {3, 2, 4, 12, 24}, {0, 5, 3, 0, 0}};
    for (const Case& c : cases) {
        std::unique_ptr<PXBGRData> b(c.bpp == 3 ? PXBGRData::bgrData(c.w, c.h)
                                                : PXBGRAData::bgraData(c.w, c.h));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->stride, c.stride);
        EXPECT_EQ(b->byteCount(), c.bytes);
        for (std::size_t i = 0; i < b->byteCount(); ++i)
            b->data[i] = uint8_t(i * 7 + 1);
        std::unique_ptr<PXBGRData> copy(b->clone());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->width, c.w);
        EXPECT_EQ(copy->height, c.h);
        EXPECT_EQ(copy->stride, c.stride);
        EXPECT_NE(copy->data, b->data);
        EXPECT_EQ(0, std::memcmp(copy->data, b->data, c.bytes));
        EXPECT_EQ(c.bpp == 4, dynamic_cast<PXBGRAData*>(copy.get()) != nullptr);
    }
}

TEST(PXBGRData, RefusesNegativeSize)
{
    EXPECT_EQ(PXBGRData::bgrData(-1, 4), nullptr);
    EXPECT_EQ(PXBGRAData::bgraData(4, -1), nullptr);
}
