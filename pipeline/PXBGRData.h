#pragma once

#include <cstdint>

// A packed 8-bit image in blue, green, red byte order. The pixel memory is
// owned through the C allocator; rows follow each other at `stride` bytes.
class PXBGRData
{
public:
    PXBGRData() = default;
    virtual ~PXBGRData();
    PXBGRData(const PXBGRData&) = delete;
    PXBGRData& operator=(const PXBGRData&) = delete;

    // A new buffer of width x height pixels, left uninitialised; null when
    // the size is negative or the memory cannot be had.
    static PXBGRData* bgrData(int width, int height);

    // A byte copy of this buffer (height x stride bytes); null on exhausted memory.
    virtual PXBGRData* clone() const;
    // A buffer with this one's pixels for a reader that only reads them: a
    // byte copy here; a frozen buffer (whose bytes nobody writes again)
    // hands out another view of the same bytes.
    virtual PXBGRData* readOnlyCopy() const { return clone(); }

    // Bytes of pixel memory: height x stride.
    std::size_t byteCount() const { return std::size_t(height) * std::size_t(stride); }

    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// The four-channel variant: blue, green, red, alpha; stride = width x 4.
class PXBGRAData : public PXBGRData
{
public:
    static PXBGRAData* bgraData(int width, int height);
    PXBGRData* clone() const override;
};
