/*
 * Loads a template, a run of little-endian tagged records, into the caller's parameter block and
 * the handle's model slots. FS_LoadParamFromConfig reads one tag at a time and passes the record
 * to its parser, all of them moving one shared Reader forward. Everything is staged first:
 * settings in a local FSFeatureParam, pictures in one Pending per slot, the template name in a
 * local buffer. It is committed only after the last byte has been consumed; a bad record drops the
 * staged models and leaves handle and block untouched. FS_ProcessFace later reaches the committed
 * models through the block's model pointers.
 */
#include "face/salon/FSTemplateFile.h"

#include <cstring>

namespace {

constexpr int64_t kBad = FS_ERR_TEMPLATE_RECORD;

struct Reader
{
    const uint8_t* data;
    uint64_t length;
    uint64_t pos;

    // Relies on pos never passing length, which every advance keeps by asking here first.
    // Subtracting avoids the wrap that pos + n could have: with length 10 and pos 8, n = 3 fails
    // because only 2 bytes remain.
    bool has(uint64_t n) const { return n <= length - pos; }
    bool u32(uint32_t* v)
    {
        if (!has(4))
            return false;
        // Built byte by byte, so host byte order and alignment do not matter: 01 02 00 00 reads as
        // 1 + 512 = 513.
        const uint8_t* p = data + pos;
        *v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        pos += 4;
        return true;
    }
    bool i32(int32_t* v)
    {
        uint32_t u;
        if (!u32(&u))
            return false;
        std::memcpy(v, &u, 4);
        return true;
    }
    bool skip(uint64_t n)
    {
        if (!has(n))
            return false;
        pos += n;
        return true;
    }
};

// A template holds one status per feature, so it is written for every face. Values other than 1
// and 2 become 0.
void setStatus(uint8_t* status, int32_t value)
{
    std::memset(status, value == 1 ? 1 : value == 2 ? 2 : 0, kFSMaxFaces);
}

// A slot's model as a record is staged: the new model (owned until commit).
struct Pending
{
    bool touched = false;     // the record for this slot was read
    bool hasModel = false;    // a new model replaces the slot's
    AFMModel model{};
    char name[32]{};
};

void freePending(void* mem, Pending* p)
{
    if (p->hasModel)
        FSModelRelease(mem, &p->model);
    // Clearing the flag keeps a second call from releasing the same model again.
    p->hasModel = false;
}

// The name sub-record: i32 4, u32 L, L bytes padded to 4. name may be null.
bool readName(Reader& r, char* name)
{
    int32_t marker;
    uint32_t len;
    if (!r.i32(&marker) || marker != 4 || !r.u32(&len))
        return false;
    // The sum is made in 64 bits, so a length near 2^32 cannot wrap. A length of 5 takes 8 bytes,
    // and so does a length of 8.
    uint64_t padded = (uint64_t(len) + 3) & ~uint64_t(3);
    if (!r.has(padded))
        return false;
    if (name != nullptr) {
        // The target must have 32 bytes: at most 31 are kept and the rest is zeroed, so the name
        // ends in a zero. A longer name is cut, while pos still passes all of it.
        uint64_t n = len < 31 ? len : 31;
        std::memcpy(name, r.data + r.pos, n);
        std::memset(name + n, 0, 32 - n);
    }
    r.pos += padded;
    return true;
}

int64_t bytesPerPixel(uint32_t format) { return format == 51 ? 3 : 1; }
// Formats 17 to 20 have one to four planes, so 19 gives 3. A result of 0 marks a format that
// readRawPlanes refuses.
int64_t planeCount(uint32_t format)
{
    if (format >= 17 && format <= 20)
        return format - 16;
    return format == 51 ? 1 : format == 52 ? 2 : 0;
}

// Reads a picture stored as plain rows. Format 0 means no picture: the record stays valid, *got
// stays false and the slot keeps its present model.
bool readRawPlanes(Reader& r, void* mem, int tag, AFMModel* m, bool* got)
{
    uint32_t format, width, height;
    if (!r.u32(&format))
        return false;
    if (format == 0)
        return true;
    if (planeCount(format) == 0 || !r.u32(&width) || !r.u32(&height))
        return false;
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
        return false;
    if (tag == 19 && width % 4 != 0)
        return false;
    const uint64_t rowBytes = uint64_t(width) * uint64_t(bytesPerPixel(format));
    // Rows are kept padded to 4 bytes: width 5 in format 51 has rowBytes 15 and stored 16. The
    // limit that follows lets the value fit the int32 pitch.
    const uint64_t stored = (rowBytes + 3) & ~uint64_t(3);
    if (stored > 0x7FFFFFFFu)
        return false;
    m->image.format = format;
    m->image.width = int32_t(width);
    m->image.height = int32_t(height);
    *got = true;   // from here the caller releases what was allocated
    for (int64_t i = 0; i < planeCount(format); ++i) {
        uint32_t pitch;
        // A multiple of 4 that is at least rowBytes is also at least stored. So the row copy stays
        // inside its source row, and the allocation is no larger than the bytes found present.
        if (!r.u32(&pitch) || pitch < rowBytes || pitch % 4 != 0)
            return false;
        const uint64_t size = uint64_t(pitch) * height;   // at most 2^63
        if (!r.has(size))
            return false;
        auto* plane = static_cast<uint8_t*>(FSJMemAlloc(mem, stored * height));
        if (plane == nullptr)
            return false;
        // Entered in the model at once, so that a failure on a later plane lets parseModel release
        // this one too.
        m->image.plane[i] = plane;
        m->image.pitch[i] = int32_t(stored);
        for (uint64_t y = 0; y < height; ++y)
            std::memcpy(plane + y * stored, r.data + r.pos + y * pitch, stored);
        r.pos += size;
    }
    return true;
}

// Reads up to four compressed pictures through the handle's decoder. A broken structure, a failed
// allocation or a missing decoder fails the record, but a picture that merely does not decode is
// skipped.
bool readEncoded(Reader& r, FSHandle* h, int tag, AFMModel* m, bool* got)
{
    uint32_t count;
    if (!r.u32(&count) || count > 4)
        return false;
    FSImageDecodeFn decode = h->modelData.decode;
    if (decode == nullptr || tag == 21 || tag == 23)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t size;
        if (!r.u32(&size))
            return false;
        const uint64_t padded = (uint64_t(size) + 3) & ~uint64_t(3);
        if (!r.has(padded))
            return false;
        const uint8_t* bytes = r.data + r.pos;
        // Advanced before decoding, so that a dropped picture still leaves pos at the next one.
        r.pos += padded;
        uint8_t* plane = nullptr;
        int64_t w = 0, hh = 0, depth = 0, res;
        // The three-byte prefix marks a scrambled picture. FSUnscramble works in place and the
        // template is const, so the bytes after the prefix are copied first. The extra byte keeps
        // the request above 0 when size is exactly 3.
        if (size >= 3 && std::memcmp(bytes, "Qzv", 3) == 0) {
            auto* copy = static_cast<uint8_t*>(FSJMemAlloc(h->mem, size - 3 + 1));
            if (copy == nullptr)
                return false;
            std::memcpy(copy, bytes + 3, size - 3);
            FSUnscramble(copy, size - 3);
            res = decode(h->mem, copy, size - 3, &plane, &w, &hh, &depth);
            FSJMemFree(h->mem, copy);
        } else {
            res = decode(h->mem, bytes, size, &plane, &w, &hh, &depth);
        }
        // Later pictures must match the first accepted one, since all share one width and height.
        // The bound on w keeps the pitch within int32: 3 * 0x1FFFFFFF + 3 is 0x60000000.
        if (res != 0 || plane == nullptr || (depth != 8 && depth != 24) || w < 1 || hh < 1 ||
            w > 0x1FFFFFFF || hh > 0x7FFFFFFF || (*got && (w != m->image.width || hh != m->image.height))) {
            FSJMemFree(h->mem, plane);   // dropped
            continue;
        }
        if (!*got) {
            m->image.width = int32_t(w);
            m->image.height = int32_t(hh);
        }
        *got = true;
        m->image.plane[i] = plane;
        // The decoder reports no pitch, so its rows are taken to be padded to 4 bytes: w = 5 gives
        // 16 at depth 24 and 8 at depth 8.
        m->image.pitch[i] = int32_t(((depth == 24 ? 3 : 1) * w + 3) & ~int64_t(3));
        m->image.format = depth == 24 ? 51u : 17u + i;
    }
    return true;
}

// Where the values of a model record go. Its pointers lead into the staged parameters, so writing
// through them shows the caller nothing before the commit.
struct ModelTarget
{
    int slot;                    // -1 none (tag 8 keeps its slot 0 but sets no pointer)
    uint8_t* status;
    int64_t* level;              // null: none
    int32_t* colour;             // the colour when C is 1; null: none
    bool colourList;             // tags 19 and 20
    bool takesColours;
    const AFMModel** model;      // null: none
};

// Entries follow the field order of ModelTarget. The default serves tag 34, so a tag added to
// isModelTag needs its own case or it would land in slot 15.
ModelTarget modelTarget(FSFeatureParam* f, int tag)
{
    FSFaceParam& p = f->face;
    switch (tag) {
    case 8: return {0, p.reserved.status, &p.reserved.level, nullptr, false, false, nullptr};
    case 10: return {1, f->featureA.status, &f->featureA.level, &f->featureA.colour, false, true, &f->featureA.model};
    case 12: return {2, p.iris.status, &p.iris.intensity, &p.iris.colour, false, true, &p.iris.model};
    case 13: return {3, p.lens.status, &p.lens.intensity, nullptr, false, false, &p.lens.model};
    case 14: return {4, f->featureB.status, &f->featureB.level, nullptr, false, false, &f->featureB.model};
    case 15:
        return {5, p.upperEyeLine.status, &p.upperEyeLine.intensity, &p.upperEyeLine.colour, false, true,
                &p.upperEyeLine.model};
    case 16: return {6, p.lowerEyeLine.status, nullptr, nullptr, false, false, &p.lowerEyeLine.model};
    case 17:
        return {7, p.upperEyeLash.status, &p.upperEyeLash.intensity, &p.upperEyeLash.colour, false, true,
                &p.upperEyeLash.model};
    case 18: return {8, p.lowerEyeLash.status, nullptr, nullptr, false, false, &p.lowerEyeLash.model};
    case 19: return {9, p.eyeShadow.status, nullptr, nullptr, true, true, &p.eyeShadow.model};
    case 20: return {12, p.blush.status, nullptr, nullptr, true, true, &p.blush.model};
    case 21:
        return {13, p.lipstick.status, &p.lipstick.intensity, &p.lipstick.colour, false, true, &p.lipstick.model};
    case 23: return {14, f->featureC.status, &f->featureC.level, nullptr, false, false, &f->featureC.model};
    default: return {15, f->featureD.status, &f->featureD.level, nullptr, false, false, &f->featureD.model};
    }
}

// A tag that no parser claims is passed over by its four bytes alone, so a new record with a body
// needs handling here, or its body would be read as further tags.
bool isModelTag(int32_t t) { return t == 8 || t == 10 || (t >= 12 && t <= 21) || t == 23 || t == 34; }
bool isSimpleTag(int32_t t)
{
    return (t >= 1 && t <= 6) || t == 9 || t == 11 || t == 22 || (t >= 24 && t <= 28) || t == 33;
}

// In a 64 x 32 picture the point (63, 31) passes and (64, 0) fails. A model without key points
// passes.
bool keysInside(const AFMModel& m)
{
    for (int64_t i = 0; i < m.keyPointCount; ++i) {
        const __tag_point& k = m.keyPoints[i];
        if (k.x < 0 || k.y < 0 || k.x >= m.image.width || k.y >= m.image.height)
            return false;
    }
    return true;
}

bool parseModel(Reader& r, FSHandle* h, FSFeatureParam* f, int32_t tag, Pending* pending)
{
    const ModelTarget t = modelTarget(f, tag);
    Pending& slot = pending[t.slot];
    int32_t status;
    uint32_t level, keyCount;
    if (!r.i32(&status) || !r.u32(&level) || !r.u32(&keyCount) || keyCount > 64)
        return false;
    // Checked for all points at once, at most 64 * 8 = 512 bytes, so the reads in the loop below
    // cannot fail and no path leaves between allocating keys and handing them to the model.
    if (!r.has(uint64_t(keyCount) * 8))
        return false;
    setStatus(t.status, status);
    if (t.level != nullptr)
        *t.level = level;
    if (t.colourList) {
        int64_t* intensity = tag == 19 ? f->face.eyeShadow.intensity : f->face.blush.intensity;
        // The single level becomes a list of one, which sends makeupPass to its single-intensity
        // branch.
        intensity[0] = level;
        intensity[1] = intensity[2] = intensity[3] = 0;
        *(tag == 19 ? &f->face.eyeShadow.intensityCount : &f->face.blush.intensityCount) = 1;
    }
    __tag_point* keys = nullptr;
    if (keyCount > 0) {
        keys = static_cast<__tag_point*>(FSJMemAlloc(h->mem, uint64_t(keyCount) * sizeof(__tag_point)));
        if (keys == nullptr)
            return false;
        for (uint32_t i = 0; i < keyCount; ++i) {
            int32_t x = 0, y = 0;
            r.i32(&x);
            r.i32(&y);
            keys[i].x = x;
            keys[i].y = y;
        }
    }
    AFMModel model{};
    model.keyPoints = keys;
    model.keyPointCount = keyCount;
    bool got = false, ok;
    uint32_t kind;
    ok = r.u32(&kind);
    // A kind other than 1 and 2 reads nothing more and leaves got false, like a record without a
    // picture.
    if (ok && kind == 1)
        ok = readRawPlanes(r, h->mem, tag, &model, &got);
    else if (ok && kind == 2)
        ok = readEncoded(r, h, tag, &model, &got);
    // The key points place the picture on the face: each must name one of
    // its pixels.
    if (ok && got && !keysInside(model))
        ok = false;
    if (!ok || !got) {
        FSModelRelease(h->mem, &model);
        if (!ok)
            return false;
    } else {
        // A template may fill a slot twice: the model staged earlier is released and the last one
        // wins. From here the slot owns the model, and FS_LoadParamFromConfig releases it if a
        // later read fails.
        freePending(h->mem, &slot);
        slot.model = model;
        slot.hasModel = true;
    }
    uint32_t colours;
    if (!r.u32(&colours) || colours > 4 || (!t.takesColours && colours != 0))
        return false;
    int32_t list[4] = {};
    for (uint32_t i = 0; i < colours; ++i)
        if (!r.i32(&list[i]))
            return false;
    // Only the colours present are overwritten, and the count says how many are in use. A
    // single-colour feature takes its value only when exactly one is given.
    if (t.colourList) {
        int32_t* dst = tag == 19 ? f->face.eyeShadow.colour : f->face.blush.colour;
        std::memcpy(dst, list, sizeof(int32_t) * colours);
        *(tag == 19 ? &f->face.eyeShadow.colourCount : &f->face.blush.colourCount) = colours;
    } else if (t.colour != nullptr && colours == 1) {
        *t.colour = list[0];
    }
    if (!slot.touched)
        std::memcpy(slot.name, h->modelSlots[t.slot].name, 32);
    slot.touched = true;
    if (!readName(r, slot.name))
        return false;
    if (t.model != nullptr) {
        // The pointer leads to the handle's slot and not to the staged copy, because the commit
        // puts the new model at that same address. With no picture staged or already there, the
        // block keeps the pointer it had.
        const bool holds = slot.hasModel || h->modelSlots[t.slot].model.image.format != 0;
        if (holds)
            *t.model = &h->modelSlots[t.slot].model;
    }
    return true;
}

// The whole record is read before anything is stored; the 12 bytes and the name are passed over.
bool parseSimple(Reader& r, FSFeatureParam* f, int32_t tag)
{
    int32_t status;
    uint32_t level;
    if (!r.i32(&status) || !r.u32(&level) || !r.skip(12) || !readName(r, nullptr))
        return false;
    FSFaceParam& p = f->face;
    auto set = [&](uint8_t* s, int64_t* l) {
        setStatus(s, status);
        if (l != nullptr)
            *l = level;
    };
    switch (tag) {
    case 1: setStatus(p.deblemish.status, status); break;
    case 2: setStatus(p.dePouch.status, status); break;
    case 3: set(p.eyeBrightening.status, &p.eyeBrightening.level); break;
    case 4: set(p.teethWhitening.status, &p.teethWhitening.level); break;
    case 5: set(p.shineRemoval.status, &p.shineRemoval.level); break;
    case 6: set(p.whiten.status, &p.whiten.whiteLevel); break;
    case 9: set(p.soften.status, &p.soften.level); break;
    // Tags 11 and 22 write no status, so being off is stored as level 0: status 1 with level 40
    // stores 40, status 2 stores 0.
    case 11: f->featureA.extra = status == 1 ? level : 0; break;
    case 22: p.lipstick.glossIntensity = status == 1 ? level : 0; break;
    case 24: set(p.reshape5.status, &p.reshape5.level); break;
    case 25: set(p.reshape2.status, &p.reshape2.level); break;
    case 26: set(p.reshape3.status, &p.reshape3.level); break;
    case 27: set(p.reshape4.status, &p.reshape4.level); break;
    case 28: set(p.reshape1.status, &p.reshape1.level); break;
    default: set(p.bronzer.status, &p.bronzer.level); break;   // 33
    }
    return true;
}

bool parseFoundation(Reader& r, FSFeatureParam* f)
{
    int32_t status;
    uint32_t level, n;
    if (!r.i32(&status) || !r.u32(&level) || !r.skip(8) || !r.u32(&n) || n > 4)
        return false;
    int32_t colours[4] = {};
    for (uint32_t i = 0; i < n; ++i)
        if (!r.i32(&colours[i]))
            return false;
    if (!readName(r, nullptr))
        return false;
    setStatus(f->face.foundation.status, status);
    f->face.foundation.level = level;
    // With no colour, or with two to four, the block keeps the one it had.
    if (n == 1)
        f->face.foundation.colour = colours[0];
    return true;
}

}   // namespace

bool FSIsAllOn(const uint8_t* status)
{
    for (int i = 0; i < kFSMaxFaces; ++i)
        if (status[i] != 1)
            return false;
    return true;
}

namespace {

void swapRun(uint8_t* bytes, int64_t n)
{
    // Clearing the low bit keeps the pairs whole: five bytes under the limit, a b c d e, become b
    // a d c e.
    const int64_t run = (n < kFSScrambleSwapBytes ? n : kFSScrambleSwapBytes) & ~int64_t(1);
    for (int64_t i = 0; i < run; i += 2) {
        const uint8_t t = bytes[i];
        bytes[i] = bytes[i + 1];
        bytes[i + 1] = t;
    }
}

void xorKey(uint8_t* bytes, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        bytes[i] ^= kFSScrambleKey;
}

}   // namespace

// Undoes FSScramble by taking its steps in reverse. The swap and the XOR each cancel themselves
// when repeated, so both directions share the same helpers.
void FSUnscramble(uint8_t* bytes, int64_t n)
{
    xorKey(bytes, n);
    swapRun(bytes, n);
}

void FSScramble(uint8_t* bytes, int64_t n)
{
    swapRun(bytes, n);
    xorKey(bytes, n);
}

void _AFFParam2Feature(const FSFaceParam* in, FSFeatureParam* out) { out->face = *in; }
void _FeatureParam2AFF(const FSFeatureParam* in, FSFaceParam* out) { *out = in->face; }

// Returns the slot's own storage, so the text changes when a later template renames the slot.
const char* FS_GetModelName(void*, const FSModelSlot* slot)
{
    return slot == nullptr ? nullptr : slot->name;
}

int64_t FS_LoadParamFromConfig(FSHandle* h, FSFaceParam* block, const uint8_t* data, int64_t length)
{
    if (h == nullptr)
        return FS_ERR_TEMPLATE_NO_HANDLE;
    if (length <= 0 || data == nullptr || block == nullptr)
        return 0;
    // Starts from the caller's block, so features the template does not mention keep their
    // settings.
    FSFeatureParam f{};
    _AFFParam2Feature(block, &f);
    Pending pending[kFSModelSlots];
    char name[64];
    std::memcpy(name, h->templateName, 64);
    Reader r{data, uint64_t(length), 0};
    bool ok = true;
    // Ends exactly at the last byte; one to three bytes left over cannot form a tag and fail the
    // load.
    while (ok && r.pos < r.length) {
        int32_t tag;
        if (!r.i32(&tag)) {
            ok = false;
            break;
        }
        if (isModelTag(tag)) {
            ok = parseModel(r, h, &f, tag, pending);
        } else if (isSimpleTag(tag)) {
            ok = parseSimple(r, &f, tag);
        } else if (tag == 7) {
            ok = parseFoundation(r, &f);
        } else if (tag == 29) {
            if (!r.has(4)) {
                ok = false;
                break;
            }
            // The length is the first of four bytes and the other three are passed over, so it is
            // 255 at most. Unlike in readName, the text is not padded.
            const uint64_t len = r.data[r.pos];
            r.pos += 4;
            if (!r.has(len)) {
                ok = false;
                break;
            }
            const uint64_t n = len < 63 ? len : 63;
            std::memcpy(name, r.data + r.pos, n);
            std::memset(name + n, 0, 64 - n);
            r.pos += len;
        }
        // any other tag: its four bytes alone
    }
    if (!ok) {
        for (Pending& p : pending)
            freePending(h->mem, &p);
        return kBad;
    }
    // No step from here on reports failure, so the commit is all or nothing. The old model is
    // released before its fields are overwritten, and ownership passes from Pending to the slot.
    for (int s = 0; s < kFSModelSlots; ++s) {
        Pending& p = pending[s];
        if (p.hasModel) {
            FSModelRelease(h->mem, &h->modelSlots[s].model);
            h->modelSlots[s].model = p.model;
        }
        // A record without a picture still renames its slot; isActualSizeModel reads that name for
        // a lens.
        if (p.touched)
            std::memcpy(h->modelSlots[s].name, p.name, 32);
    }
    std::memcpy(h->templateName, name, 64);
    _FeatureParam2AFF(&f, block);
    return 0;
}
