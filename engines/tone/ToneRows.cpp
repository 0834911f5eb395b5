/*
 * Looks bytes up in 256-entry tables, for one row or for a whole image in bands. It also gives the
 * row kernels two shared services: the choice between their wide and plain builds, and working
 * memory that is kept between uses.
 */
#include "engines/tone/ToneRows.h"

#include "imaging/PXParallel.h"
#include "imaging/PXProcessor.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace {

// A count rather than a flag: with two ScopedPlainKernels alive, the plain builds stay until both
// are gone.
std::atomic<int> g_plainRequests{0};

bool processorHasWide()
{
    return TONE_WIDE_BUILD && PXProcessorHasAvx2();
}

} // namespace

namespace tone {

bool wideKernels()
{
    return processorHasWide() && g_plainRequests.load(std::memory_order_relaxed) == 0;
}

ScopedPlainKernels::ScopedPlainKernels()
{
    g_plainRequests.fetch_add(1);
}

ScopedPlainKernels::~ScopedPlainKernels()
{
    g_plainRequests.fetch_sub(1);
}

void mapBytes(uchar* p, std::size_t count, const uint8_t table[256])
{
    // Eight bytes read and written at a time: no byte is read back just
    // after a neighbour was written.
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t in, out = 0;
        std::memcpy(&in, p + i, 8);
        for (int k = 0; k < 8; ++k)
            out |= uint64_t(table[(in >> (8 * k)) & 0xff]) << (8 * k);
        std::memcpy(p + i, &out, 8);
    }
    for (; i < count; ++i)
        p[i] = table[p[i]];
}

void composeTables(const uint8_t first[256], const uint8_t second[256], uint8_t out[256])
{
    // Built aside first, so that out may be the same array as first or second.
    uint8_t t[256];
    for (int i = 0; i < 256; ++i)
        t[i] = second[first[i]];
    std::memcpy(out, t, sizeof t);
}

void mapImageBytes(uchar* data, int width, int height, int stride, const uint8_t table[256])
{
    PXParallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            mapBytes(data + std::ptrdiff_t(y) * stride, std::size_t(width) * 3, table);
    });
}

uint8_t* ToneBuffer::reserve(std::size_t bytes)
{
    if (bytes <= m_size && m_data)
        return m_data.get();
    // The old block goes before the new one is requested; if that fails the size stays 0, so a
    // later call allocates again.
    m_data.reset();
    m_size = 0;
    m_data.reset(new (std::nothrow) uint8_t[std::max<std::size_t>(bytes, 1)]);
    if (m_data)
        m_size = bytes;
    return m_data.get();
}

} // namespace tone
