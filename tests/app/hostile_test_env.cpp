#include "hostile_test_env.h"

#include "widgets/QToast.h"

#include <QLabel>

namespace {
// The settings file moves into a temporary home before any test object (a
// main window, a page) can create the process-wide settings object.
const bool kTemporaryHome = (hostiletest::useTemporaryHome(), true);
} // namespace

QStringList hostiletest::toastTexts(const QWidget& parent)
{
    QStringList texts;
    for (QToast* toast : parent.findChildren<QToast*>()) {
        if (!toast->isVisible())
            continue;
        for (QLabel* label : toast->findChildren<QLabel*>())
            texts << label->text();
    }
    return texts;
}
