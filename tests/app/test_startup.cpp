// initLanguage as main calls it: once per process, from the stored choice.
#include "shell_test_env.h"

#include "app/MainWindow.h"
#include "app/PXLanguage.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace {

TEST(ShellStartup, StoredGermanStartsInGermanWithQtTexts)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    shelltest::settings()->setLanguage(int(QLocale::German));
    initLanguage(qApp);
    initLanguage(qApp); // a second call changes nothing

    MainWindow w;
    EXPECT_EQ(w.menuBar()->findChild<QMenu*>("fileMenu")->title(), "Datei");
    const QList<QAction*> edit = w.menuBar()->findChild<QMenu*>("editMenu")->actions();
    ASSERT_EQ(edit.size(), 3);
    EXPECT_EQ(edit[0]->text(), "Kopieren");
    EXPECT_EQ(edit[1]->text(), "Einfügen");
    EXPECT_EQ(edit[2]->text(), "Alles auswählen");
    // Qt's standard buttons come from Qt's German file too.
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "Abbrechen");
    shelltest::settings()->setLanguage(0);
    QLocale::setDefault(saved);
}

} // namespace
