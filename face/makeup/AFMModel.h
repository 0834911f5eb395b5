#pragma once

// A makeup template: the picture of a shape (grey planes, or a colour
// image for the tattoo) and its key points in template pixels, which the
// effects map onto a face's own key points. The image's format is an
// interior code; its planes and key points belong to whoever made the
// record (a model blob, a setter's caller) and must outlive its use.

#include <cstdint>

#include "face/makeup/AFMImg.h"

struct AFMModel
{
    AFMImg image;
    const __tag_point* keyPoints;
    int64_t keyPointCount;
};

// The interior code of a one-plane grey template.
constexpr uint32_t kAFMGrey8 = 0x10100011u;
