#pragma once

class QApplication;

namespace PXStartUp {

// Everything the application sets up between its QApplication and its main
// window: the cipher library, the display name, the style, the window icon,
// the image readers and the language. main() and the start-up benchmark
// both go through it.
void prepare(QApplication& app);

} // namespace PXStartUp
