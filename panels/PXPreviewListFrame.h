#pragma once

#include "panels/PXProcessingFrame.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class PixmapTextButton;
class QButtonGroup;
class QHistogramWidget;
class QLabel;
class QLayout;
class QScrollArea;
class QToolBoxWidget;
class QVBoxLayout;
class QWaitingDialog;
class QWidget;

// One entry of a preview list: the controller's code for the look (passed to
// it as it is), the section that lists it, its caption (marked for
// translation in the panel's context unless it is shown as written; null
// when the panel names it otherwise) and the value its preview runs with,
// for the looks that take one.
struct PXLook
{
    int id;
    int section;
    const char* caption;
    bool translated;
    int previewValue = 0;
};

// The tool panels that offer a fixed list of looks (AI, AI Cartoonization,
// AI Style Transfer, Filters): a histogram over one or more sections of
// checkable buttons, each showing its look applied to a 96-pixel thumbnail
// of the photo. A choice hands the look to the panel's controller and asks
// the document for a run, which a modal waiting dialog covers until its
// result arrives.
//
// The controller is made when the panel is attached (and again after a
// Revert) from the document's working image, so every run and every preview
// starts from the photo as it was then; "Original" (id 0) gives it back.
// The previews set the controller's parameter to each look in turn while
// holding the controller's lock and put the chosen one back before letting
// go, so a run that was asked for but has not started keeps its look.
//
// A run that fails (a model that is not installed, say) leaves the photo as
// it was, so the list goes back to the choice that made it: that entry is
// checked again and the controller and the panel's record hold its look.
class PXPreviewListFrame : public PXProcessingFrame
{
    Q_OBJECT
public:
    ~PXPreviewListFrame() override;

    void setEngineDataSource(std::shared_ptr<PXEngineDataSource> source) override;
    void activate() override;
    void deactive() override;

    // Remakes every entry's preview from the controller's copy of the photo,
    // cropped and turned as the document shows it.
    void updateEffects();

    QHistogramWidget* histogram() const { return histWidget; }
    QList<QToolBoxWidget*> sections() const { return sectionBoxes; }
    QButtonGroup* entryGroup() const { return buttonGroup; }
    // The entry button of a look; null for an id the panel does not list.
    PixmapTextButton* entryButton(int id) const { return buttons.value(id, nullptr); }
    // The note under the list; null for a panel without one.
    QLabel* noteLabel() const { return label; }

public Q_SLOTS:
    void onDataSourceBegan();
    void onDataSourceRunFinished(QImage image, int errorCode);
    void onDataSourceRestored();
    void onDataSourceTransformChanged();

protected:
    enum class NoteBox { None, Horizontal, Vertical };

    explicit PXPreviewListFrame(QWidget* parent);

    // The form, with `className` as the object name unless one is set.
    void setupUi(const char* className, NoteBox noteBox);
    // The sections with their entry buttons, every button in one exclusive
    // group; the panel connects the group's idToggled to its choice slot.
    void buildList(const QStringList& sectionTitles);

    // The panel's list: the ids of one section in display order, and the
    // caption of an id.
    virtual QList<int> sectionEntries(int section) const = 0;
    virtual QString entryName(int id) const = 0;
    // A new controller of the panel's class, not yet opened.
    virtual std::shared_ptr<PXBaseEngineController> createController() const = 0;
    // Called once the new controller holds its copy of the photo.
    virtual void controllerOpened(PXBaseEngineController& controller);
    // Sets the controller to the preview of `id`.
    virtual void setPreviewLook(PXBaseEngineController& controller, int id) = 0;
    // The controller's look applied to `thumbnail` (a null image when it fails).
    virtual QImage previewImage(PXBaseEngineController& controller, const QImage& thumbnail) = 0;
    // A function that puts back the look the controller holds now.
    virtual std::function<void()> keepRunLook(PXBaseEngineController& controller) = 0;
    // Called after a failed run put the controller back to the look of the
    // last choice that ran; a panel that keeps a record of its own takes it
    // from the controller here.
    virtual void lookRestored(PXBaseEngineController& controller);

    // The panel's controller, made and opened on the document's working
    // image when it holds none; empty without a document.
    std::shared_ptr<PXBaseEngineController> openedController();

    // The sections' table: a look's ids of one section in table order, and
    // the map from id to caption (translated in `context` where marked).
    static QList<int> idsOf(const PXLook* looks, int count, int section);
    static QMap<int, QString> namesOf(const char* context, const PXLook* looks, int count);

    QButtonGroup* buttonGroup = nullptr;
    QMap<int, PixmapTextButton*> buttons;
    QPointer<QWaitingDialog> waitingDialog;

private:
    void resetList();
    // What the photo shows now: the checked entry and the controller's look.
    void keepAppliedChoice();
    void restoreAppliedChoice();

    int appliedId = 0;
    // Puts the controller back to the look of appliedId (it keeps the
    // controller it was taken from alive).
    std::function<void()> restoreAppliedLook;

    QList<QToolBoxWidget*> sectionBoxes;

    // Form.
    QVBoxLayout* verticalLayout_3 = nullptr;
    QVBoxLayout* verticalLayout_19 = nullptr;
    QHistogramWidget* histWidget = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaWidgetContents = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QVBoxLayout* scrollLayout = nullptr;
    QLayout* noteLayout = nullptr;
    QLabel* label = nullptr;
};
