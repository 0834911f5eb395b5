#include "face/salon/PXFaceSalonParameters.h"

bool PXFaceSalonParameters::isDefaultParameters(const PXFaceSalonParameters& p)
{
    // Only what changes pixels counts: a feature switched on at level 0
    // does nothing, so the statuses of the skin features are not looked at.
    const PXFaceSalonParameters d;
    return !p.deblemish && p.depouchLevel == d.depouchLevel && p.softenLevel == d.softenLevel &&
           p.whitenLevel == d.whitenLevel && p.shineLevel == d.shineLevel && p.shineArea == d.shineArea &&
           p.foundationLevel == d.foundationLevel;
}
