#pragma once

// A writer of makeup template records for the parser's tests: the parser's
// inverse, with raw planes (model kind 1) and the name sub-record that
// ends every simple, foundation and model record. The default template
// files are written the same way by scripts/gen_makeup_templates.py.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/PXImageOffscreen.h"

namespace fs_test {

using Bytes = std::vector<uint8_t>;

struct TemplateWriter
{
    Bytes b;
    TemplateWriter& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    TemplateWriter& raw(const void* p, size_t n)
    {
        auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
    // Pads n bytes just written to a multiple of 4.
    TemplateWriter& pad(size_t n)
    {
        for (; n % 4 != 0; ++n)
            b.push_back(0);
        return *this;
    }
    TemplateWriter& name(const std::string& s)
    {
        return u32(4).u32(uint32_t(s.size())).raw(s.data(), s.size()).pad(s.size());
    }
    TemplateWriter& simple(int tag, int status, uint32_t level)
    {
        u32(tag).u32(status).u32(level).u32(0).u32(0).u32(0);
        return name("");
    }
    TemplateWriter& foundation(int status, uint32_t level, std::vector<uint32_t> colours)
    {
        u32(7).u32(status).u32(level).u32(0).u32(0).u32(uint32_t(colours.size()));
        for (uint32_t c : colours)
            u32(c);
        return name("");
    }
    TemplateWriter& templateName(const std::string& s)
    {
        u32(29);
        b.push_back(uint8_t(s.size()));
        b.push_back(0), b.push_back(0), b.push_back(0);
        return raw(s.data(), s.size());
    }
    // Kind 1 with format F (0: no model and nothing more of kind 1); each
    // plane holds pitch × height bytes.
    TemplateWriter& modelPlanes(int tag, int status, uint32_t level, const std::vector<__tag_point>& keys,
                                uint32_t format, uint32_t w, uint32_t hgt, uint32_t pitch,
                                const std::vector<Bytes>& planes, const std::vector<uint32_t>& colours,
                                const std::string& nm)
    {
        u32(tag).u32(status).u32(level).u32(uint32_t(keys.size()));
        for (const __tag_point& k : keys)
            u32(uint32_t(k.x)).u32(uint32_t(k.y));
        u32(1).u32(format);
        if (format != 0) {
            u32(w).u32(hgt);
            for (const Bytes& p : planes)
                u32(pitch).raw(p.data(), p.size());
        }
        u32(uint32_t(colours.size()));
        for (uint32_t c : colours)
            u32(c);
        return name(nm);
    }
    // Kind 1 with `keys` made-up key points (i * 3, i * 5 + 1), wrapped onto
    // the picture, and planes filled with value + plane index + column.
    TemplateWriter& model(int tag, int status, uint32_t level, int keys, uint32_t format, uint32_t w, uint32_t hgt,
                          uint32_t pitch, std::vector<uint32_t> colours, const std::string& nm, uint8_t value = 7)
    {
        std::vector<__tag_point> points;
        for (int i = 0; i < keys; ++i) {
            // On the picture when there is one, as the parser requires.
            const int x = i * 3, y = i * 5 + 1;
            const bool picture = format != 0 && w > 0 && hgt > 0 && w <= 0x7FFFFFFFu && hgt <= 0x7FFFFFFFu;
            points.push_back(picture ? __tag_point{x % int(w), y % int(hgt)} : __tag_point{x, y});
        }
        std::vector<Bytes> planes;
        if (format != 0) {
            const int count = format == 51 ? 1 : format == 52 ? 2 : int(format) - 16;
            for (int p = 0; p < count; ++p) {
                Bytes plane;
                for (uint32_t i = 0; i < pitch * hgt; ++i)
                    plane.push_back(uint8_t(value + p + i % pitch));
                planes.push_back(plane);
            }
        }
        return modelPlanes(tag, status, level, points, format, w, hgt, pitch, planes, colours, nm);
    }
};

} // namespace fs_test
