#pragma once

// Process-wide set-up of Qt's image reading.
class PXImageIO
{
public:
    // The largest decoded image any QImageReader of the process may allocate.
    // Larger pictures (or files that merely declare a larger size) fail to
    // read like any unreadable file.
    static constexpr int kImageAllocationLimitMiB = 1024;

    // Call once at start-up, before any image is read: sets the allocation
    // limit above and registers the application's image plugins (camera RAW,
    // HEIC/HEIF). Safe to call again; later calls do nothing.
    static void initializeImageIO();

    // Registers the camera RAW and HEIC/HEIF plugins with Qt's static plugin
    // registry, once per process (also done before main runs when this file
    // is linked, and by the image reader threads).
    static void registerImagePlugins();
};
