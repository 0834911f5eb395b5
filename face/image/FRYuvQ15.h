#pragma once

// The Q15 BT.601 pair lives on the ground floor, shared with the matting.
#include "imaging/FRYuvQ15.h"
