// The pane's captions come from the translation files, translated once per
// process: here with the German interface (its own process, see
// CMakeLists.txt), and the English file's wording of one caption.
#include "browser_test_env.h"

#include "app/FileInfoFrame.h"
#include "app/PXLanguage.h"

#include <QFile>
#include <QLabel>
#include <QTranslator>

TEST(BrowserPaneTranslation, CaptionsInGerman)
{
    QTranslator app, qt, update;
    ASSERT_GE(PXLanguage::installTranslators(QLocale::German, app, qt, update), 1);
    FileInfoFrame pane(nullptr);
    const QStringList& captions = FileInfoFrame::captions();
    ASSERT_EQ(captions.size(), 13);
    EXPECT_EQ(captions.at(0), QString::fromUtf8("Dateiname"));
    for (const QString& caption : captions) {
        ASSERT_NE(pane.valueLabel(caption), nullptr) << caption.toStdString();
        EXPECT_EQ(pane.valueLabel(caption)->text(), "---");
    }
    // The caption labels carry the translated texts.
    QStringList shown;
    for (QLabel* label : pane.findChildren<QLabel*>())
        shown << label->text();
    EXPECT_TRUE(shown.contains(QString::fromUtf8("Brennweite")));

    QTranslator english;
    ASSERT_TRUE(english.load(PXLanguage::translationPaths(QLocale::English).application));
    EXPECT_EQ(english.translate("FileInfoFrame", "Document Type"), "Document type");
}
