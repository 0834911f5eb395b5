#pragma once

// What the update checker's tests share: answering its message boxes with
// real clicks, recording what it hands to the desktop, and a window that
// refuses to close like an editor with unsaved changes.

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace pxtest {

struct SeenPrompt
{
    QString title;
    QString text;
    QString informativeText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format = Qt::AutoText;
};

// Answers each message box that opens, in order, by clicking the given
// button with the mouse; records what every box said. A box beyond the
// answers given is recorded and closed with its first button (and fails
// the test through unanswered()).
class PromptAnswerer : public QObject
{
public:
    explicit PromptAnswerer(QList<QMessageBox::StandardButton> answers = {})
        : m_answers(std::move(answers))
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &PromptAnswerer::poll);
        m_timer.start();
    }

    const QList<SeenPrompt>& seen() const { return m_seen; }
    int unanswered() const { return m_unanswered; }

private:
    void poll()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible() || box == m_last)
                continue;
            m_last = box;
            m_seen.append({box->windowTitle(), box->text(), box->informativeText(), box->icon(),
                           box->standardButtons(), box->textFormat()});
            QAbstractButton* button = nullptr;
            if (!m_answers.isEmpty())
                button = box->button(m_answers.takeFirst());
            if (!button) {
                ++m_unanswered;
                button = box->buttons().value(0);
            }
            if (button)
                QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }

    QList<QMessageBox::StandardButton> m_answers;
    QList<SeenPrompt> m_seen;
    QPointer<QMessageBox> m_last;
    int m_unanswered = 0;
    QTimer m_timer;
};

// Stands in for the desktop: every address opened for the schemes below is
// recorded instead of reaching a browser or a file handler.
class DesktopRecorder : public QObject
{
    Q_OBJECT
public:
    DesktopRecorder()
    {
        for (const char* scheme : {"https", "http", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~DesktopRecorder() override
    {
        for (const char* scheme : {"https", "http", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    const QList<QUrl>& opened() const { return m_opened; }

public Q_SLOTS:
    void open(const QUrl& url) { m_opened.append(url); }

private:
    QList<QUrl> m_opened;
};

// A main window with unsaved changes whose user says Cancel: it is asked
// to close and stays.
class RefusingWindow : public QWidget
{
public:
    int closeRequests() const { return m_requests; }
    void setRefuse(bool refuse) { m_refuse = refuse; }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++m_requests;
        if (m_refuse)
            event->ignore();
        else
            event->accept();
    }

private:
    int m_requests = 0;
    bool m_refuse = true;
};

} // namespace pxtest
