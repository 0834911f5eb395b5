#pragma once

#include <QCursor>
#include <QTimer>
#include <QWidget>

// The pointer timer shared by the image viewer widgets: started after a
// pointer move or a new image, it ends in the owner's hideCursor slot. The
// pointer itself is never hidden over a photo; a blank cursor left by
// someone else is turned back into the arrow.
class ViewerCursorTimer
{
public:
    explicit ViewerCursorTimer(QWidget* owner) : m_owner(owner) {}
    ~ViewerCursorTimer() { m_timer.stop(); }

    QTimer* timer() { return &m_timer; }

    // The hideCursor slot: only the timer stops.
    void hide() { m_timer.stop(); }

    void show()
    {
        m_timer.stop();
        if (m_owner->cursor().shape() == Qt::BlankCursor)
            m_owner->setCursor(Qt::ArrowCursor);
    }

    // Starts the timer, or restarts a running one when asked to.
    void hideTimed(bool restart)
    {
        if (restart || !m_timer.isActive())
            m_timer.start(m_delay);
    }

private:
    QWidget* m_owner;
    QTimer m_timer;
    int m_delay = 1000;
};
