#pragma once

#include <QImage>
#include <QMetaType>

// Source of animation frames for a viewer. The application shows still
// images only, so nothing implements this interface; the viewers keep the
// slot for one and find it empty.
class QMovieProxy
{
public:
    virtual ~QMovieProxy() = default;
    virtual int frameCount() const = 0;
    virtual QImage frame(int index) const = 0;
    virtual int frameDelay(int index) const = 0;
};

Q_DECLARE_METATYPE(QMovieProxy*)
