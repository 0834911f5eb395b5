#pragma once

// The float-bits helper lives on the ground floor, shared with the matting.
#include "imaging/FRFloatBits.h"
