// Moves the settings file into a temporary home before any test object (a
// main window, a page) can create the process-wide settings object.
#include "browser_test_env.h"

namespace {
const bool kTemporaryHome = (browsertest::useTemporarySettings(), true);
}
