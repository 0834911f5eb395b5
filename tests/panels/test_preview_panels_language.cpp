// The preview-list panels in German (their own process: the captions are
// translated once, at their first use): every caption and title follows the
// language except the film names, which read the same in every language.
#include "app/PXEditingFrame.h"
#include "app/PXLanguage.h"
#include "imaging/PXErrors.h"
#include "panels/PXAIFrame.h"
#include "panels/PXCartoonFrame.h"
#include "panels/PXEffectFrame.h"
#include "panels/PXStyleFrame.h"
#include "widgets/QToolBoxWidget.h"

#include <QLabel>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// Takes the text of the first non-empty label found among the box's descendants, so empty labels
// ahead of the title are skipped. With no such label it returns a null string, which makes the
// comparison in the test fail.
QString title(QToolBoxWidget* box)
{
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            return label->text();
    }
    return QString();
}

} // namespace

TEST(PreviewPanelsLanguage, CaptionsFollowTheLanguageButFilmNames)
{
    // The translators are declared before the panels because locals are destroyed in reverse
    // order. A QTranslator uninstalls itself when destroyed, so these have to outlive the lookups
    // below.
    QTranslator app, qt, update;
    ASSERT_GE(PXLanguage::installTranslators(QLocale::German, app, qt, update), 1);

    PXEffectFrame filters;
    // An assertion and not an expectation, since the next lines index the sections 0 to 2.
    ASSERT_EQ(filters.sections().size(), 3);
    EXPECT_EQ(title(filters.sections()[0]), "Filter");
    EXPECT_EQ(title(filters.sections()[1]), "Klassisch");
    EXPECT_EQ(title(filters.sections()[2]), QString::fromUtf8("Schwarzweißfilm"));
    EXPECT_EQ(PXEffectFrame::effectName(4), "Lebendig");
    EXPECT_EQ(PXEffectFrame::effectName(9), "Bleistiftskizze");
    EXPECT_EQ(PXEffectFrame::effectName(0), "Original");
    const char* films[] = {"Kodak BW 400CN",   "Kodak Tri-X 400",      "Kodak T-Max 3200",
                           "Fuji Neopan Acros 100", "Ilford Pan F Plus 50", "Ilford XP2",
                           "Ilford Delta 400", "Ilford HP5 Plus 400",  "Ilford HPS 800"};
    // The film names sit at effect ids 16 to 24, in this order: films[0] is checked against id 16
    // and films[8] against id 24. The bound 9 has to follow the length of the array.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(PXEffectFrame::effectName(16 + i), QLatin1String(films[i]));

    PXAIFrame ai;
    EXPECT_EQ(title(ai.sections()[0]), "KI-Retusche");
    EXPECT_EQ(PXAIFrame::modelName(1), "Schwachlicht-Wiederherstellung");
    EXPECT_EQ(PXAIFrame::modelName(3), "Rauschreduzierung");
    // The start of the note is compared, so its later wording can change without touching this
    // test.
    EXPECT_TRUE(ai.noteLabel()->text().startsWith(QString::fromUtf8("Die Leistung der KI-Berechnung")));

    PXCartoonFrame cartoon;
    EXPECT_EQ(title(cartoon.sections()[0]), "KI-Cartoon");
    EXPECT_EQ(PXCartoonFrame::effectName(5), QString::fromUtf8("Porträt"));
    EXPECT_TRUE(cartoon.noteLabel()->text().startsWith("Hinweis:"));

    PXStyleFrame style;
    EXPECT_EQ(title(style.sections()[0]), QString::fromUtf8("KI-Stilübertragung"));
    EXPECT_EQ(PXStyleFrame::effectName(12), "Sternennacht");

    // The two codes must give different sentences: a missing model is told apart from a run that
    // failed.
    EXPECT_EQ(PXEditingFrame::runFailureText(PX_ERR_MODEL_MISSING),
              "Das Modell dieses Werkzeugs ist nicht installiert.");
    EXPECT_EQ(PXEditingFrame::runFailureText(PX_ERR_FAILED),
              "Die Bearbeitung konnte nicht auf dieses Foto angewendet werden.");
}
