#pragma once

class QWidget;

// The few places where the window talks to the desktop directly: the title
// bar, the Edit menu's clipboard commands and the About box.
class PXPlatformUI
{
public:
    // The window manager draws the frame and its title bar; nothing to set.
    static void SetUpWindowTitleBar(QWidget* window, bool dark);
    // Copy, Paste and Select All go to the focused widget when it has a slot
    // of that name (line edits, text views, item views); otherwise nothing.
    static bool copy();
    static bool paste();
    static bool selectAll();
    // The About box: display name and version.
    static void about(QWidget* parent);
};
