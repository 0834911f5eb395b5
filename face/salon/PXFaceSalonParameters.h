#pragma once

#include <cstdint>

// One face's retouch settings. Status bytes are 1 for on and 2 for off;
// levels are 0..100. This record carries the skin features that the
// pipeline's controllers switch; the makeup and reshaping settings join it
// with the face salon layer.
class PXFaceSalonParameters
{
public:
    enum : uint8_t { StatusOn = 1, StatusOff = 2 };

    PXFaceSalonParameters() = default;
    PXFaceSalonParameters(const PXFaceSalonParameters&) = default;
    PXFaceSalonParameters& operator=(const PXFaceSalonParameters&) = default;

    // True when blemish removal is off and the levels and the shine area are
    // at their defaults, whatever the statuses of the skin features: the
    // face pass can be skipped.
    static bool isDefaultParameters(const PXFaceSalonParameters& p);

    bool deblemish = false;
    int depouchLevel = 0;
    uint8_t depouchStatus = StatusOff;
    int softenLevel = 0;
    uint8_t softenStatus = StatusOff;
    int whitenLevel = 0;
    uint8_t whitenStatus = StatusOff;
    int shineLevel = 0;
    int shineArea = 45;
    uint8_t shineStatus = StatusOff;
    int foundationLevel = 25;
    uint8_t foundationStatus = StatusOff;
};
