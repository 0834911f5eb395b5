#pragma once

#include <QDataStream>
#include <QDebug>
#include <QMetaType>

// How an image is fitted into a viewer.
enum ImageFitMode : int {
    FIT_WINDOW = 0,   // the whole image inside the view
    FIT_WIDTH = 1,    // the image width fills the view
    FIT_ORIGINAL = 2, // one image pixel per device pixel
    FIT_FREE = 3      // whatever scale the user zoomed to
};

// Filter used to draw the image when it is scaled.
enum ScalingFilter : int {
    FILTER_NEAREST = 0,
    FILTER_BILINEAR = 1
};

// What the mouse does to move over the image.
enum ImageScrolling : int {
    SCROLLING_NONE = 0,    // the image cannot be moved
    SCROLLING_BY_WHEEL = 1, // the wheel scrolls, a drag pans
    SCROLLING_BY_DRAG = 2  // the wheel zooms, a drag pans
};

Q_DECLARE_METATYPE(ImageFitMode)
Q_DECLARE_METATYPE(ScalingFilter)
Q_DECLARE_METATYPE(ImageScrolling)

inline QDebug operator<<(QDebug d, ImageFitMode v) { return d << int(v); }
inline QDebug operator<<(QDebug d, ScalingFilter v) { return d << int(v); }
inline QDebug operator<<(QDebug d, ImageScrolling v) { return d << int(v); }

inline QDataStream& operator<<(QDataStream& s, ImageFitMode v) { return s << qint32(v); }
inline QDataStream& operator<<(QDataStream& s, ScalingFilter v) { return s << qint32(v); }
inline QDataStream& operator<<(QDataStream& s, ImageScrolling v) { return s << qint32(v); }
inline QDataStream& operator>>(QDataStream& s, ImageFitMode& v)
{
    qint32 i = 0;
    s >> i;
    v = ImageFitMode(i);
    return s;
}
inline QDataStream& operator>>(QDataStream& s, ScalingFilter& v)
{
    qint32 i = 0;
    s >> i;
    v = ScalingFilter(i);
    return s;
}
inline QDataStream& operator>>(QDataStream& s, ImageScrolling& v)
{
    qint32 i = 0;
    s >> i;
    v = ImageScrolling(i);
    return s;
}

// Registers the viewer enumerations (and the animation proxy pointer) with
// Qt's meta-type system. Safe to call more than once.
void registerImageViewerTypes();
