#pragma once

#include <QImage>
#include <QMainWindow>

#include <memory>

class PXBrowserFrame;
class PXEditingFrame;
class PXEngineDataSource;
class PXToolsFrame;
class PXWizardFrame;
class QAction;
class QActionGroup;
class QDockWidget;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QDoubleSlider;
class QStackedLayout;
class QToolBar;

// The one top-level window: the start page, the thumbnail browser and the
// editor in a stacked layout, the tools dock, the menus, four toolbars of
// which only those of the current page show, and the status bar.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    enum Page { StartPage = 0, BrowserPage = 1, EditorPage = 2 };

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void show();

    // A short message over a parent widget, at x, y as fractions of its size.
    static void showToast(const QString& text, int milliseconds, QWidget* parent, double x, double y);

    // The top-left corner that centres a window of the given frame size on
    // the available area of a screen (origin included).
    static QPoint centeredPosition(const QSize& frameSize, const QRect& available);
    // Moves the window to the centre of its screen's available area.
    void moveToCenter();

    int currentPage() const;
    void setCurrentPage(int page);

    // Paths chosen in the import dialog, filtered to the supported files.
    // Adds them to the browser and remembers the folder of the first one;
    // returns false (and changes nothing) when none is supported.
    bool importFiles(const QStringList& chosen);

    QActionGroup* languageActionGroup() const { return languageGroup; }
    PXWizardFrame* startPage() const { return wizardFrame; }
    // The browser, the editor and the editor's tools frame, made when first
    // asked for (the window asks as the user first reaches them).
    PXBrowserFrame* browserPage();
    PXEditingFrame* editorPage();
    PXToolsFrame* toolsPanel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

public Q_SLOTS:
    void open();
    void save();
    void restore();
    void beforeAfter();
    void onlineHelp();
    void faq();
    void ccs();
    void about();
    void openImageFile();
    void onBrowserCountChanged(int count);
    void onBrowserSelectionCountChanged(int count);
    void onBrowserFileTriggered(QString file);
    void onBrowserEditTriggered();
    void onEditImageChanged(QImage image);
    void onMainFrameChanged(int index);
    void onBackToBrowser();
    void onToolsFrameChanged(int index);
    void onViewOriginalPressed();

private:
    void setupUi();
    void initStyle();
    void createDock();
    void joinPages(int page);
    void createDockTitleBar();
    void createStatusBar();
    void createMenu();
    void createActions();
    void createToolbar();
    void updateToolbarActions();
    void updateMenuActions();
    QMenu* initLanguageOptions();
    void onLanguageTriggered(QAction* action);
    void onScaleChanged(double scale);
    void onScaleRangeChanged(double minimum, double maximum);
    // Asks whether the edited image is to be saved; true when the caller may go on.
    bool askToSaveChanges();
    QWidget* toolButtonOf(QAction* action) const;
    // `status` is the reader's PXImageReadThread::ReadStatus.
    void onImageRead(const QString& file, const QImage& image, const QImage& mask, int status);
    // Hands a freshly read document to the editor page.
    void openDocument(std::shared_ptr<PXEngineDataSource> document);

    // Form record.
    QWidget* centralWidget_ = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;

    PXWizardFrame* wizardFrame = nullptr;
    PXBrowserFrame* browserFrame = nullptr;
    PXEditingFrame* editingFrame = nullptr;
    PXToolsFrame* toolsFrame = nullptr;
    QStackedLayout* stackedLayout = nullptr;
    QDockWidget* dockWidget = nullptr;

    QAction* openAction = nullptr;
    QAction* saveAsMenuAction = nullptr;
    QAction* actualSizeAction = nullptr;
    QAction* fitInAction = nullptr;
    QAction* zoomInAction = nullptr;
    QAction* zoomOutAction = nullptr;
    QAction* beforeAfterAction = nullptr;

    QAction* addFilesAction = nullptr;
    QAction* removeAction = nullptr;
    QAction* batchAction = nullptr;
    QAction* editAction = nullptr;

    QAction* thumbnailsAction = nullptr;
    QAction* saveAsAction = nullptr;
    QAction* rotateLeftAction = nullptr;
    QAction* rotateRightAction = nullptr;
    QAction* viewOriginalAction = nullptr;
    QAction* revertAction = nullptr;

    QToolBar* fileToolBar = nullptr;
    QToolBar* browserToolBar = nullptr;
    QToolBar* editToolBar = nullptr;
    QToolBar* viewToolBar = nullptr;

    QLineEdit* zoomText = nullptr;
    QDoubleSlider* zoomSlider = nullptr;

    QActionGroup* languageGroup = nullptr;
};
