/*
 * Installs a blob of consecutive makeup template records into the handle's model slots.
 * AFM_SetModelData reads each record through the bounds-checked BlobReader, describes its planes
 * as an image, and stores that with the key points in the slot chosen by the type number. The key
 * points stay pointers into the blob, so it must outlive their use.
 */
#include <algorithm>
#include <cstdint>

#include "face/makeup/AFMHandle.h"

namespace {

// A reader over the bytes left; every read says whether it fitted.
class BlobReader
{
public:
    BlobReader(const uint8_t* data, int64_t length, int64_t at) : m_data(data), m_length(length), m_at(at) {}

    // Low byte first whatever the machine's byte order: 01 02 00 00 gives 513. A failed read
    // leaves v and the position unchanged.
    bool i32(int32_t& v)
    {
        if (m_length - m_at < 4)
            return false;
        const uint8_t* p = m_data + m_at;
        v = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        m_at += 4;
        return true;
    }
    // Skips count bytes and gives where they begin.
    bool take(int64_t count, const uint8_t*& at)
    {
        // Comparing count with the bytes left, instead of adding it to the position, cannot
        // overflow.
        if (count < 0 || m_length - m_at < count)
            return false;
        at = m_data + m_at;
        m_at += count;
        return true;
    }
    int64_t offset() const { return m_at; }

private:
    const uint8_t* m_data;
    int64_t m_length;
    int64_t m_at;
};

AFMModel* slotOf(AFMHandle* h, int32_t type)
{
    switch (type) {
    case 0: return &h->blush.model;
    case 1: return &h->lens.model;
    case 2: return &h->iris.model;
    case 3: return &h->eyeLash.upperModel;
    case 4: return &h->eyeLash.lowerModel;
    case 5: return &h->eyeLine.upperModel;
    case 6: return &h->eyeLine.lowerModel;
    case 7: return &h->eyeShadow.shadowModel;
    case 8: return &h->eyeShadow.glitterModel;
    case 9: return &h->eyeShadow.sparkleModel;
    case 10: return &h->lip.lipModel;
    case 11: return &h->lip.tattooModel;
    case 12: return &h->spareModelA;
    case 13: return &h->spareModelB;
    case 14: return &h->standardEyeModel;
    case 15: return &h->lip.glossModel;
    default: return nullptr;
    }
}

// Formats 17 to 20 hold their plane count in the low four bits, so 18 has 2. An unlisted format
// gives 0, and its record is read without plane data.
int planesOf(int32_t format)
{
    if (format >= 17 && format <= 20)
        return format & 0xF;
    return format == 51 ? 1 : 0;
}

// Bytes a row of a plane holds at least.
int64_t rowBytes(int32_t format, int32_t width) { return format == 51 ? 3 * int64_t(width) : width; }

} // namespace

int64_t AFM_SetModelData(AFMHandle* h, const uint8_t* blob, int64_t length)
{
    if (h == nullptr)
        return -2;
    if (length <= 0)
        return 0;
    if (blob == nullptr)
        return -2;
    constexpr int64_t kUnreadable = -1508;
    int64_t at = 0;
    // Each pass consumes at least the six fixed 4-byte fields, so a shorter tail is unreadable.
    // Records installed before a failure stay installed.
    while (at < length) {
        BlobReader r(blob, length, at);
        int32_t type = 0, n = 0, c = 0, width = 0, height = 0, format = 0;
        const uint8_t* keys = nullptr;
        const uint8_t* colours = nullptr;
        if (!r.i32(type) || !r.i32(n) || n < 0 || !r.take(8 * int64_t(n), keys) || !r.i32(c) || c < 0 ||
            !r.take(4 * int64_t(c), colours) || !r.i32(width) || !r.i32(height) || !r.i32(format) || width < 0 ||
            height < 0)
            return kUnreadable;
        AFMImg img{};
        img.format = uint32_t(format);
        img.width = width;
        img.height = height;
        for (int p = 0; p < planesOf(format); ++p) {
            int32_t pitch = 0;
            const uint8_t* plane = nullptr;
            // The minimum is never negative, so this also rejects negative pitches; format 51 at
            // width 10 needs at least 30.
            if (!r.i32(pitch) || pitch < rowBytes(format, width) || !r.take(int64_t(pitch) * height, plane))
                return kUnreadable;
            img.plane[p] = const_cast<uint8_t*>(plane);
            img.pitch[p] = pitch;
        }
        // Moving on before the slot lookup lets an unknown type be skipped whole; otherwise the
        // continue would reread the same record forever.
        at = r.offset();
        AFMModel* slot = slotOf(h, type);
        if (slot == nullptr)
            continue;
        // The handle points at the key points in place; they must lie on a
        // point boundary.
        if (n > 0 && reinterpret_cast<uintptr_t>(keys) % alignof(__tag_point) != 0)
            return kUnreadable;
        slot->keyPoints = n > 0 ? reinterpret_cast<const __tag_point*>(keys) : nullptr;
        slot->keyPointCount = n;
        AFM_TransToInteriorImgFmt(&slot->image, &img);
        if (type == 0 || type == 7) {
            uint32_t* dst = type == 0 ? h->blush.colour : h->eyeShadow.colour;
            // The reader has already passed all c colours, so 6 stored colours keep the first 4.
            // With fewer than 4, the remaining entries hold their earlier values.
            const int32_t kept = std::min<int32_t>(c, 4);
            for (int32_t i = 0; i < kept; ++i) {
                const uint8_t* q = colours + 4 * i;
                dst[i] = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
            }
            (type == 0 ? h->blush.channelCount : h->eyeShadow.channelCount) = kept;
        }
    }
    return 0;
}
