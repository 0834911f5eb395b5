#pragma once

// Keeps the shell tests away from the real user's files: the settings file
// lives in a temporary home for the whole test process.

#include "pipeline/PXSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>


namespace shelltest {

// The temporary home of the test process: created on first use, removed
// when the tests have run.
class TemporaryHome : public ::testing::Environment
{
public:
    static QString path()
    {
        if (!dir) {
            dir = new QTemporaryDir;
            const QString h = dir->path();
            qputenv("HOME", h.toLocal8Bit());
            qputenv("XDG_DATA_HOME", (h + "/share").toLocal8Bit());
            qputenv("XDG_CONFIG_HOME", (h + "/config").toLocal8Bit());
            QStandardPaths::setTestModeEnabled(true);
        }
        return dir->path();
    }
    void TearDown() override
    {
        delete dir; // removes the folder
        dir = nullptr;
    }

private:
    static inline QTemporaryDir* dir = nullptr;
};
inline ::testing::Environment* const temporaryHomeEnvironment =
    ::testing::AddGlobalTestEnvironment(new TemporaryHome);

// Call before anything touches PXSettings. Returns the temporary home.
inline QString useTemporarySettings()
{
    return TemporaryHome::path();
}

// The settings object, after checking that it is the temporary one.
inline PXSettings* settings()
{
    const QString home = useTemporarySettings();
    PXSettings* s = PXSettings::defaultSettings();
    EXPECT_TRUE(QDir::cleanPath(s->fileName()).startsWith(QDir::cleanPath(home)))
        << s->fileName().toStdString();
    return s;
}

// Polls for a modal window while a test waits in a modal loop of its own.
// The timer belongs to the catcher, so nothing polls once it is gone.
class ModalPoller
{
public:
    virtual ~ModalPoller() = default;

    void arm()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this]() {
            if (poll())
                timer.stop();
        });
        timer.start();
    }

protected:
    // True once the window was found and handled.
    virtual bool poll() = 0;

private:
    QTimer timer;
};

// Presses a button of the next message box that opens and reports its text
// and title; with `once` false, of every box that opens while it lives.
struct MessageBoxCatcher : ModalPoller
{
    QString text;
    QString title;
    bool seen = false;
    // The button to press; the box's first button when it has none of that kind.
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    bool once = true;
    // Every box's text, in the order they came.
    QStringList texts;

protected:
    bool poll() override
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            text = box->text();
            title = box->windowTitle();
            texts << text;
            seen = true;
            QAbstractButton* button = box->button(answer);
            if (!button && !box->buttons().isEmpty())
                button = box->buttons().first();
            if (button)
                button->click();
            else
                box->done(0);
            return once;
        }
        return false;
    }
};

// Closes the next modal dialog that opens and reports its title and class.
struct ModalCatcher : ModalPoller
{
    // When set, only a modal widget of this class is closed.
    QString onlyClass;
    QString title;
    QString className;
    bool seen = false;

protected:
    bool poll() override
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || (!onlyClass.isEmpty() && onlyClass != QLatin1String(modal->metaObject()->className())))
            return false;
        title = modal->windowTitle();
        className = QString::fromLatin1(modal->metaObject()->className());
        seen = true;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return true;
    }
};

} // namespace shelltest
