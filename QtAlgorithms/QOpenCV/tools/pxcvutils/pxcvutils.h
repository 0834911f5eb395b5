#pragma once

// The image functions of the OpenCV effects, one header per family.

#include "QtAlgorithms/QOpenCV/tools/pxcvutils/pxcv_drawing.h"
#include "QtAlgorithms/QOpenCV/tools/pxcvutils/pxcv_highlight_shadow.h"
