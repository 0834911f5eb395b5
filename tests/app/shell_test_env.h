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

// Closes the next message box that opens and reports its text and title.
struct MessageBoxCatcher
{
    QString text;
    QString title;
    bool seen = false;
    // The button to press; the box's first button when it has none of that kind.
    QMessageBox::StandardButton answer = QMessageBox::Ok;

    void arm()
    {
        QTimer::singleShot(0, [this]() { poll(); });
    }

private:
    void poll()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                text = box->text();
                title = box->windowTitle();
                seen = true;
                QAbstractButton* button = box->button(answer);
                if (!button && !box->buttons().isEmpty())
                    button = box->buttons().first();
                if (button)
                    button->click();
                else
                    box->done(0);
                return;
            }
        }
        QTimer::singleShot(10, [this]() { poll(); });
    }
};

// Closes the next modal dialog that opens and reports its title and class.
struct ModalCatcher
{
    QString title;
    QString className;
    bool seen = false;

    void arm()
    {
        QTimer::singleShot(0, [this]() { poll(); });
    }

private:
    void poll()
    {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            title = modal->windowTitle();
            className = QString::fromLatin1(modal->metaObject()->className());
            seen = true;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            return;
        }
        QTimer::singleShot(10, [this]() { poll(); });
    }
};

} // namespace shelltest
