/*
 * Builds matching test data in two forms: cascades as plain structs, which a slow reference can
 * evaluate directly, and the same cascades as a byte table. randomCascade draws the stages through
 * randomFeature, mirrorCascade derives the reflected copy from a finished cascade, and writeTable
 * turns either one into bytes. The draws come from the caller's generator, so its seed and the
 * order of the calls fix the result. The kind order inside a stage has to survive from drawing to
 * writing, because the table stores counts per kind and no kind per feature.
 */
#pragma once

// Random LUT-Haar tables that obey the placement rules, written in the
// compiled-in format, with the plain rectangles of every feature kept for
// the brute-force reference.

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace fdtest {

// Top-left corner and size in window cells.
struct HRect
{
    int x, y, w, h;
};

// For kinds other than 6 and 7, r[0] is the whole area and r[1] a part of it; those two kinds use
// two separate rectangles. Only kind 5 fills r[2].
struct HFeature
{
    // Runs from 1 to 11; writeTable indexes its counts with kind - 1.
    int kind;
    HRect r[3];
    int32_t T, K;
    std::vector<int16_t> lut;   // 48 entries
};

struct HStage
{
    int32_t threshold;
    std::vector<HFeature> features;   // in kind order
};

// One byte per value with x lowest, so each must lie in 0 to 255: {3, 4, 10, 5} becomes
// 0x050A0403.
inline uint32_t packRect(const HRect& r)
{
    return uint32_t(r.x) | uint32_t(r.y) << 8 | uint32_t(r.w) << 16 | uint32_t(r.h) << 24;
}

// A plain modulo of the mt19937 output, not a std distribution, keeps the numbers for a seed the
// same with any standard library. Needs hi >= lo.
inline int rnd(std::mt19937& g, int lo, int hi)   // inclusive
{
    return lo + int(g() % uint32_t(hi - lo + 1));
}

// A random feature of the kind inside a window of side 20.
inline HFeature randomFeature(int kind, std::mt19937& g, bool flatLut = false)
{
    const int W = 20;
    HFeature f{kind, {}, -rnd(g, 0, 1 << 22), rnd(g, 2000, 400000), std::vector<int16_t>(48)};
    for (auto& v : f.lut)
        v = flatLut ? int16_t(77) : int16_t(rnd(g, -3000, 3000));
    // Draws the corner last, from what the size leaves free: a width of 20 leaves only x = 0.
    auto at = [&](int w, int h) { return HRect{rnd(g, 0, W - w), rnd(g, 0, W - h), w, h}; };
    switch (kind) {
    case 1: { const int u = rnd(g, 1, 10), h = rnd(g, 1, 20); HRect a = at(2 * u, h); f.r[0] = a; f.r[1] = {a.x, a.y, u, h}; break; }
    case 2: { const int v = rnd(g, 1, 10), w = rnd(g, 1, 20); HRect a = at(w, 2 * v); f.r[0] = a; f.r[1] = {a.x, a.y, w, v}; break; }
    case 3: { const int t = rnd(g, 1, 6), h = rnd(g, 1, 20); HRect a = at(3 * t, h); f.r[0] = a; f.r[1] = {a.x + t, a.y, t, h}; break; }
    case 4: { const int t = rnd(g, 1, 6), w = rnd(g, 1, 20); HRect a = at(w, 3 * t); f.r[0] = a; f.r[1] = {a.x, a.y + t, w, t}; break; }
    case 5: {
        // A checkerboard: the whole, then its top-left and bottom-right quarters.
        const int u = rnd(g, 1, 10), v = rnd(g, 1, 10);
        HRect a = at(2 * u, 2 * v);
        f.r[0] = a; f.r[1] = {a.x, a.y, u, v}; f.r[2] = {a.x + u, a.y + v, u, v};
        break;
    }
    case 6: {
        // Redraws until the second rectangle, of equal size, is inside the window and not on top
        // of the first. The modes are same column, same row, half a height lower, and touching
        // corners down right or down left.
        for (;;) {
            const int w = rnd(g, 1, 9), h = rnd(g, 1, 9), mode = rnd(g, 0, 4);
            HRect a = at(w, h), b = a;
            if (mode == 0) b.y = rnd(g, 0, W - h);
            else if (mode == 1) b.x = rnd(g, 0, W - w);
            else if (mode == 2) { b.y = a.y + h / 2; b.x = rnd(g, 0, W - w); }
            else if (mode == 3) { b.x = a.x + w; b.y = a.y + h; }
            else { b.x = a.x - w; b.y = a.y + h; }
            if ((b.x == a.x && b.y == a.y) || b.x < 0 || b.y < 0 || b.x + w > W || b.y + h > W)
                continue;
            f.r[0] = a; f.r[1] = b;
            break;
        }
        break;
    }
    case 7: {
        for (;;) {
            const int w = rnd(g, 1, 9), h = rnd(g, 1, 9);
            // The second rectangle has the sides swapped, so equal sides would only repeat the
            // shape of kind 6.
            if (w == h) continue;
            HRect a = at(w, h), b{0, a.y + h, h, w};
            b.x = g() % 2 ? a.x + w : a.x - h;
            if (b.x < 0 || b.x + h > W || b.y + w > W) continue;
            f.r[0] = a; f.r[1] = b;
            break;
        }
        break;
    }
    // Kinds 8 to 11 take their part at either end of the whole: a third for 8 and 9, a quarter for
    // 10 and 11.
    case 8: { const int t = rnd(g, 1, 6), h = rnd(g, 1, 20); HRect a = at(3 * t, h); f.r[0] = a; f.r[1] = {g() % 2 ? a.x : a.x + 2 * t, a.y, t, h}; break; }
    case 9: { const int t = rnd(g, 1, 6), w = rnd(g, 1, 20); HRect a = at(w, 3 * t); f.r[0] = a; f.r[1] = {a.x, g() % 2 ? a.y : a.y + 2 * t, w, t}; break; }
    case 10: { const int q = rnd(g, 1, 5), h = rnd(g, 1, 20); HRect a = at(4 * q, h); f.r[0] = a; f.r[1] = {g() % 2 ? a.x : a.x + 3 * q, a.y, q, h}; break; }
    case 11: { const int q = rnd(g, 1, 5), w = rnd(g, 1, 20); HRect a = at(w, 4 * q); f.r[0] = a; f.r[1] = {a.x, g() % 2 ? a.y : a.y + 3 * q, w, q}; break; }
    }
    return f;
}

// Each stage gets one to three features of every kind, 11 to 33 in all. With flatKind15 the tables
// of kinds 1 and 5 are constant, so their votes do not depend on which half comes first.
inline std::vector<HStage> randomCascade(std::mt19937& g, int stages, bool flatKind15 = false)
{
    std::vector<HStage> out;
    for (int s = 0; s < stages; ++s) {
        HStage st{-rnd(g, 0, 30000), {}};
        for (int k = 1; k <= 11; ++k) {
            const int n = rnd(g, 1, 3);
            for (int j = 0; j < n; ++j)
                st.features.push_back(randomFeature(k, g, flatKind15 && (k == 1 || k == 5)));
        }
        out.push_back(st);
    }
    return out;
}

// The left-right mirror: reflected rectangles; kinds 1 and 5 keep their
// first part on the left (top-left, bottom-right) of the reflected whole.
inline std::vector<HStage> mirrorCascade(const std::vector<HStage>& base)
{
    std::vector<HStage> out = base;
    for (auto& st : out)
        for (auto& f : st.features) {
            // Columns 3 to 7 (x = 3, w = 5) become 12 to 16, as 20 - 3 - 5 = 12.
            auto reflect = [](HRect& r) { r.x = 20 - r.x - r.w; };
            if (f.kind == 1) {
                reflect(f.r[0]);
                f.r[1].x = f.r[0].x;
            } else if (f.kind == 5) {
                reflect(f.r[0]);
                f.r[1].x = f.r[0].x;
                // The bottom-right quarter starts one half-width in, and r[1].w is that
                // half-width.
                f.r[2].x = f.r[0].x + f.r[1].w;
            } else {
                reflect(f.r[0]);
                reflect(f.r[1]);
            }
        }
    return out;
}

inline void put32(std::vector<uint8_t>& t, int32_t v)
{
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    t.insert(t.end(), b, b + 4);
}

// After the four header words, each stage holds its feature total, eleven counts, the threshold,
// the feature records and then the lookup tables. With mirror set, only kinds 1 and 5 bring
// tables, so the others' entries have to come from the base.
inline std::vector<uint8_t> writeTable(const std::vector<HStage>& stages, bool mirror)
{
    std::vector<uint8_t> t;
    put32(t, 0x1234);
    put32(t, int32_t(stages.size()));
    put32(t, 20);
    put32(t, 20);
    for (const auto& st : stages) {
        int counts[11] = {};
        for (const auto& f : st.features)
            counts[f.kind - 1]++;
        put32(t, int32_t(st.features.size()));
        for (int c : counts)
            put32(t, c);
        put32(t, st.threshold);
        for (const auto& f : st.features) {
            put32(t, int32_t(packRect(f.r[0])));
            put32(t, int32_t(packRect(f.r[1])));
            // Makes a kind 5 record 20 bytes long where the others take 16, so a reader must know
            // the kind before it can step on.
            if (f.kind == 5)
                put32(t, int32_t(packRect(f.r[2])));
            put32(t, f.T);
            put32(t, f.K);
        }
        auto lut = [&](const HFeature& f) {
            for (int16_t v : f.lut) {
                uint8_t b[2];
                std::memcpy(b, &v, 2);
                t.insert(t.end(), b, b + 2);
            }
        };
        // Kinds 1 and 5 go first, so base and mirror stages agree in layout up to the point where
        // the mirror stops.
        for (int k : {1, 5})
            for (const auto& f : st.features)
                if (f.kind == k)
                    lut(f);
        if (!mirror)
            for (const auto& f : st.features)
                if (f.kind != 1 && f.kind != 5)
                    lut(f);
    }
    return t;
}

} // namespace fdtest
