#pragma once

namespace pxtest {

// What a Qt test process sets before it creates its QApplication, unless
// the environment names them already: the offscreen platform, no platform
// logging, and a runtime folder of the build's own.
void prepareQtTestEnvironment();

} // namespace pxtest
