#include "face/salon/PXFaceSalonParameters.h"

bool PXFaceSalonParameters::isDefaultParameters(const PXFaceSalonParameters& p)
{
    const PXFaceSalonParameters d;
    return !p.deblemish && p.depouchLevel == d.depouchLevel && p.softenLevel == d.softenLevel &&
           p.whitenLevel == d.whitenLevel && p.shineLevel == d.shineLevel && p.shineArea == d.shineArea &&
           p.foundationLevel == d.foundationLevel && p.depouchStatus == StatusOff && p.softenStatus == StatusOff &&
           p.whitenStatus == StatusOff && p.shineStatus == StatusOff && p.foundationStatus == StatusOff;
}
