#pragma once

namespace pxtest {

// What a Qt test process sets before it creates its QApplication: the
// offscreen platform and a runtime folder of the build's own, unless the
// environment names them already (ctest does; a binary run by hand, or
// listed by ctest before the run, gets them here).
void prepareQtTestEnvironment();

} // namespace pxtest
