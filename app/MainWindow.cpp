/*
 * Runs the main window as a stack of three pages: start, browser and editor. The last two, with
 * the tools frame, are made on first use: browserPage() and editorPage() build and connect them,
 * joinPages() puts them in the stack. Files come in by dialog or drop and go to the browser; a
 * photo picked there is read in a thread and handed to the editor as a document. Each page change
 * ends in updateMenuActions() and updateToolbarActions(), which set what is visible and enabled.
 * Slots reachable before the editor exists test editingFrame first.
 */
#include "app/MainWindow.h"

#include "app/KVEnv.h"
#include "app/PXBrowserFrame.h"
#include "app/PXEditingFrame.h"
#include "app/PXEnvironment.h"
#include "app/PXLanguage.h"
#include "app/PXPlatformUI.h"
#include "app/PXSettingsNotice.h"
#include "app/PXToastMessage.h"
#include "app/PXWizardFrame.h"
#include "panels/PXToolsFrame.h"
#include "pipeline/io/PXCommon.h"
#include "pipeline/PXEngineDataSource.h"
#include "pipeline/io/PXFileController.h"
#include "pipeline/io/PXImageReadThread.h"
#include "pipeline/PXSettings.h"
#include "widgets/PXDeferredIcon.h"
#include "widgets/QDoubleSlider.h"
#include "widgets/QWaitingDialog.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

namespace {

const char kIconDir[] = ":/kp/icon/";

QIcon icon(const char* normal, const char* disabled = nullptr)
{
    return PXDeferredIcon::fromFiles(QLatin1String(kIconDir) + QLatin1String(normal),
                                     disabled ? QLatin1String(kIconDir) + QLatin1String(disabled) : QString());
}

// Qt's own texts of the Edit menu. The context and text are passed as
// variables so that the update script leaves them to Qt's translation files.
QString qtMenuText(const char* text)
{
    static const char* const context = "QCocoaMenuItem";
    // Without a translation for the context, translate() returns the English text unchanged.
    return QCoreApplication::translate(context, text);
}

// Every widget asks to be styled in the event loop's next turn after it is
// made. A tree made outside the widget it is shown in has those requests
// taken back: styled before it joins that widget, it would be styled again,
// whole, when it joins, and every widget is styled when it first shows.
void dropPolishRequests(QWidget* root)
{
    // findChildren() goes through the whole tree below the root but leaves out the root itself,
    // which therefore needs its own call.
    QCoreApplication::removePostedEvents(root, QEvent::PolishRequest);
    for (QWidget* w : root->findChildren<QWidget*>())
        QCoreApplication::removePostedEvents(w, QEvent::PolishRequest);
}

// Made without a parent: the toolbar it is added to takes it over.
QFrame* toolbarSeparator()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setObjectName(QStringLiteral("toolbarSeparator"));
    return line;
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    // The application's style sheet is set before the first widget is made.
    initStyle();
    setupUi();
    PXPlatformUI::SetUpWindowTitleBar(this, true);

    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    setContextMenuPolicy(Qt::NoContextMenu);
    createStatusBar();
    setAcceptDrops(true);
    setWindowTitle(PXEnvironment::applicationName());

    createDock();

    // The start page is made in its stack's widget: moved there later, it
    // would be styled again, its whole tree. The browser and the editor with
    // its tools frame are made when the window first needs them (see
    // browserPage and editorPage): nothing of them is on the first frame.
    auto* pages = new QWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    wizardFrame = new PXWizardFrame(pages);
    connect(wizardFrame, &PXWizardFrame::select_file, this, &MainWindow::openImageFile);

    stackedLayout = new QStackedLayout(pages);
    stackedLayout->setContentsMargins(0, 0, 0, 0);
    stackedLayout->addWidget(wizardFrame);
    // QMainWindow deletes the central widget it had, so from here on centralWidget_ and
    // horizontalLayout_3 from setupUi() must not be used.
    setCentralWidget(pages);
    // Connected after the start page was added. The stack made that page current on its own, and
    // the slot would then have reached for actions and toolbars that are only made below.
    connect(stackedLayout, &QStackedLayout::currentChanged, this, &MainWindow::onMainFrameChanged);
    stackedLayout->setCurrentIndex(StartPage);

    // The order matters: the toolbars show the actions, and the two update calls touch menus,
    // toolbars and the dock, so they come last.
    createMenu();
    createActions();
    createToolbar();
    updateToolbarActions();
    updateMenuActions();
}

MainWindow::~MainWindow()
{
    // Hidden first, so that taking the pages out of their stack shows none
    // of the others (the browser would build its information pane).
    if (QWidget* pages = stackedLayout->parentWidget())
        pages->hide();
    // The pages go first: the editor may still reference the dock's frame.
    delete editingFrame;
    // Slots and eventFilter() take a null pointer to mean that there is no editor.
    editingFrame = nullptr;
    // Never shown, the tools frame is not the dock's yet.
    if (toolsFrame && dockWidget->widget() != toolsFrame)
        delete toolsFrame;
    // Once in the dock, the tools frame is the dock's child and is deleted with it; here just the
    // pointer is dropped.
    toolsFrame = nullptr;
    delete wizardFrame;
    wizardFrame = nullptr;
    // Never shown, the browser is not in the stack yet.
    if (browserFrame && !browserFrame->parent()) {
        // A browser that is in the stack is a child of the pages widget and is left to Qt's own
        // clean-up of the window.
        delete browserFrame;
        browserFrame = nullptr;
    }
}

void MainWindow::show()
{
    QMainWindow::show();
}

void MainWindow::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MainWindow"));
    resize(1171, 644);
    setMinimumSize(960, 560);
    setWindowTitle(QString());
    centralWidget_ = new QWidget(this);
    centralWidget_->setObjectName(QStringLiteral("centralWidget"));
    horizontalLayout_3 = new QHBoxLayout(centralWidget_);
    horizontalLayout_3->setSpacing(6);
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    setCentralWidget(centralWidget_);
    QMetaObject::connectSlotsByName(this);
}

void MainWindow::initStyle()
{
    QFile file(QStringLiteral(":/qss/darkstyle.css"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString sheet = QString::fromLatin1(file.readAll());
    // The sheet opens with the window colour: characters 20 to 26.
    const QColor window(sheet.mid(20, 7));
    if (window.isValid())
        qApp->setPalette(QPalette(window));
    // Set on the application, so it also reaches dialogs and other top-level windows.
    qApp->setStyleSheet(sheet);
}

void MainWindow::createStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    bar->setObjectName(QStringLiteral("mainStatusBar"));
}

void MainWindow::createDock()
{
    dockWidget = new QDockWidget(this);
    dockWidget->setObjectName(QStringLiteral("dockWidget"));
    // Without the closable feature the user cannot close the dock; updateToolbarActions() alone
    // ties its visibility to the editor page.
    dockWidget->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    dockWidget->setAllowedAreas(Qt::RightDockWidgetArea);
    // The title bar and the tools frame join the dock when the dock is first
    // shown (see updateToolbarActions): laid out in the hidden dock, the
    // title's bold font and the selectors' pictures would be read before the
    // first page is on the screen.
    addDockWidget(Qt::RightDockWidgetArea, dockWidget);
}

void MainWindow::createDockTitleBar()
{
    auto* titleBar = new QWidget(dockWidget);
    titleBar->setObjectName(QStringLiteral("dockTitleBar"));
    // Rules without a selector also apply to child widgets, so the label and the button below set
    // borders of their own to avoid inheriting this one.
    titleBar->setStyleSheet(QStringLiteral("background-color:#303030; border:1px solid rgb(25, 25, 25);"));
    auto* titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(10, 6, 7, 6);
    auto* title = new QLabel(tr("Histogram"), titleBar);
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    title->setStyleSheet(QStringLiteral("background-color:#303030; border:none;"));
    titleLayout->addWidget(title);
    titleLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* floatButton = new QPushButton(titleBar);
    floatButton->setObjectName(QStringLiteral("dockFloatButton"));
    floatButton->setMaximumSize(24, 24);
    floatButton->setStyleSheet(QStringLiteral("border:1px solid #444444; border-radius:4px;"));
    floatButton->setIcon(icon("icon_expand.png"));
    // A custom title bar replaces Qt's own along with its buttons, so floating needs this one.
    connect(floatButton, &QPushButton::clicked, dockWidget,
            [this]() { dockWidget->setFloating(!dockWidget->isFloating()); });
    titleLayout->addWidget(floatButton);
    dockWidget->setTitleBarWidget(titleBar);
}

void MainWindow::createMenu()
{
    QMenuBar* bar = menuBar();

    QMenu* fileMenu = bar->addMenu(tr("IDS_FILE"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    openAction = fileMenu->addAction(tr("IDS_OPEN"), this, &MainWindow::open);
    openAction->setShortcut(QKeySequence::Open);
    saveAsMenuAction = fileMenu->addAction(tr("IDS_SAVEAS"), this, &MainWindow::save);
    saveAsMenuAction->setShortcut(QKeySequence::Save);
    fileMenu->addSeparator();
    QAction* exitAction = fileMenu->addAction(tr("E&xit"), this, &MainWindow::close);
    exitAction->setShortcut(QKeySequence::Quit);
    // On macOS the role moves the entry to the application menu.
    exitAction->setMenuRole(QAction::QuitRole);

    QMenu* editMenu = bar->addMenu(tr("Edit"));
    editMenu->setObjectName(QStringLiteral("editMenu"));
    QAction* copyAction = editMenu->addAction(qtMenuText("Copy"), this, []() { PXPlatformUI::copy(); });
    copyAction->setShortcut(QKeySequence::Copy);
    QAction* pasteAction = editMenu->addAction(qtMenuText("Paste"), this, []() { PXPlatformUI::paste(); });
    pasteAction->setShortcut(QKeySequence::Paste);
    QAction* selectAllAction = editMenu->addAction(qtMenuText("Select All"), this, []() {
        // Item views (the thumbnail grid) take Select All through their own slot.
        if (!PXPlatformUI::selectAll()) {
            if (auto* view = qobject_cast<QListView*>(QApplication::focusWidget()))
                view->selectAll();
        }
    });
    selectAllAction->setShortcut(QKeySequence::SelectAll);

    QMenu* viewMenu = bar->addMenu(tr("IDS_VIEW"));
    viewMenu->setObjectName(QStringLiteral("viewMenu"));
    // This action and the next three are made without a slot. editorPage() connects them to the
    // editor, and updateMenuActions() keeps them disabled on the other pages.
    actualSizeAction = viewMenu->addAction(tr("IDS_MENU_ACTUALSIZE"));
    actualSizeAction->setShortcut(QKeySequence(tr("Ctrl+0")));
    fitInAction = viewMenu->addAction(tr("IDS_MENU_FITIN"));
    fitInAction->setShortcut(QKeySequence(tr("Ctrl+9")));
    zoomInAction = viewMenu->addAction(tr("IDS_MENU_ZOOMIN"));
    zoomInAction->setShortcut(QKeySequence::ZoomIn);
    zoomInAction->setAutoRepeat(true);
    zoomOutAction = viewMenu->addAction(tr("IDS_MENU_ZOOMOUT"));
    zoomOutAction->setShortcut(QKeySequence::ZoomOut);
    zoomOutAction->setAutoRepeat(true);
    viewMenu->addSeparator();
    beforeAfterAction = viewMenu->addAction(tr("IDS_BEFORE_AFTER"), this, &MainWindow::beforeAfter);
    // Qt flips the check mark itself on a click; updateMenuActions() then sets it again from the
    // editor's real state.
    beforeAfterAction->setCheckable(true);
    beforeAfterAction->setShortcut(QKeySequence(tr("Ctrl+B")));

    QMenu* helpMenu = bar->addMenu(tr("IDS_HELP"));
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    helpMenu->addMenu(initLanguageOptions());
    helpMenu->addSeparator();
    QAction* helpAction = helpMenu->addAction(tr("IDS_MENU_ONLINE_HELP"), this, &MainWindow::onlineHelp);
    helpAction->setShortcut(QKeySequence::HelpContents);
    helpMenu->addAction(tr("IDS_MENU_FAQ"), this, &MainWindow::faq);
    helpMenu->addAction(tr("IDS_MENU_CCS"), this, &MainWindow::ccs);
    helpMenu->addSeparator();
    QAction* aboutAction = helpMenu->addAction(tr("IDS_ABOUT"), this, &MainWindow::about);
    aboutAction->setMenuRole(QAction::AboutRole);
}

QMenu* MainWindow::initLanguageOptions()
{
    const QLocale::Language current = PXLanguage::currentLanguage();

    // Owned by the Help menu once added (QMenu::addMenu does not reparent, so
    // the window is its parent here).
    auto* menu = new QMenu(tr("Language"), this);
    menu->setObjectName(QStringLiteral("languageMenu"));
    languageGroup = new QActionGroup(this);
    languageGroup->setExclusive(true);

    const QMap<QLocale::Language, QString> languages = PXOEM::languageMap();
    // QMap iterates by key, so the menu follows the numeric order of QLocale::Language, not the
    // alphabet.
    for (auto it = languages.constBegin(); it != languages.constEnd(); ++it) {
        QAction* action = menu->addAction(PXOEM::languageName(it.key()));
        // onLanguageTriggered() reads the language back from this number.
        action->setData(int(it.key()));
        action->setCheckable(true);
        action->setChecked(it.key() == current);
        languageGroup->addAction(action);
    }
    connect(languageGroup, &QActionGroup::triggered, this, &MainWindow::onLanguageTriggered);
    return menu;
}

void MainWindow::onLanguageTriggered(QAction* action)
{
    // Stores the choice for the next start. The running window keeps its language, because its
    // texts were translated when it was built.
    if (!PXSettings::defaultSettings()->setLanguage(action->data().toInt())) {
        QMessageBox::warning(this, QApplication::applicationDisplayName(),
                             tr("The language could not be saved. Check that the settings folder can be written."),
                             QMessageBox::Ok);
        return;
    }
    QMessageBox::information(this, QApplication::applicationDisplayName(),
                             tr("The language is switched successfully, please restart your application."),
                             QMessageBox::Ok);
}

// Makes the actions the toolbars show. Add, Remove, Batch, Save As and the two rotations get their
// slots in browserPage() and editorPage(), since their receivers do not exist yet.
void MainWindow::createActions()
{
    // The standard Open shortcut belongs to File > Open alone: given to both,
    // Qt would find it ambiguous and neither would fire.
    addFilesAction = new QAction(icon("icon_add.png"), tr("Add"), this);

    removeAction = new QAction(icon("icon_remove.png", "icon_remove_disable.png"), tr("Remove"), this);
    removeAction->setShortcut(QKeySequence::Delete);
    removeAction->setEnabled(false);

    batchAction = new QAction(icon("icon_batch.png", "icon_batch_disable.png"), tr("Batch Noise Reduction"), this);
    batchAction->setEnabled(false);

    editAction = new QAction(tr("Edit"), this);
    connect(editAction, &QAction::triggered, this, &MainWindow::onBrowserEditTriggered);

    thumbnailsAction = new QAction(icon("icon_grid.png"), tr("Thumbnails"), this);
    connect(thumbnailsAction, &QAction::triggered, this, &MainWindow::onBackToBrowser);

    saveAsAction = new QAction(icon("icon_saveas.png"), tr("Save As"), this);
    saveAsAction->setShortcut(QKeySequence::SaveAs);

    revertAction = new QAction(icon("icon_reset.png"), tr("Revert to Original"), this);
    connect(revertAction, &QAction::triggered, this, &MainWindow::restore);

    // Has no slot for a click: it works while its button is held down, through
    // onViewOriginalPressed() and eventFilter().
    viewOriginalAction = new QAction(icon("icon_ba.png"), tr("View Original"), this);

    rotateLeftAction = new QAction(icon("rotate-left.png", "rotate-left-D.png"), tr("Rotate Left"), this);

    rotateRightAction = new QAction(icon("rotate-right.png", "rotate-right-D.png"), tr("Rotate Right"), this);
}

QWidget* MainWindow::toolButtonOf(QAction* action) const
{
    // The toolbar itself is among the associated objects too; the button is
    // the tool button that shows the action.
    for (QObject* o : action->associatedObjects()) {
        if (auto* button = qobject_cast<QToolButton*>(o))
            return button;
    }
    // Reached when the action is in no toolbar yet; the callers test for it.
    return nullptr;
}

void MainWindow::createToolbar()
{
    auto makeToolBar = [this](const char* name) {
        auto* bar = new QToolBar;
        bar->setObjectName(QLatin1String(name));
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setIconSize(QSize(16, 16));
        bar->setContentsMargins(0, 0, 4, 0);
        addToolBar(Qt::TopToolBarArea, bar);
        return bar;
    };

    fileToolBar = makeToolBar("fileToolBar");
    fileToolBar->addAction(addFilesAction);
    fileToolBar->addAction(removeAction);
    fileToolBar->addWidget(toolbarSeparator());
    fileToolBar->addAction(batchAction);

    browserToolBar = makeToolBar("browserToolBar");
    browserToolBar->addAction(editAction);
    // The toolbar makes the button as the action is added, so the lookup has to come after
    // addAction().
    if (QWidget* button = toolButtonOf(editAction))
        button->setFixedWidth(100);
    // Lays the items out from the right edge, which puts Edit at the right end of the window.
    browserToolBar->setLayoutDirection(Qt::RightToLeft);

    editToolBar = makeToolBar("editToolBar");
    editToolBar->addAction(thumbnailsAction);
    editToolBar->addWidget(toolbarSeparator());
    editToolBar->addAction(saveAsAction);
    editToolBar->addWidget(toolbarSeparator());
    editToolBar->addAction(rotateLeftAction);
    editToolBar->addAction(rotateRightAction);

    viewToolBar = makeToolBar("viewToolBar");
    viewToolBar->addAction(viewOriginalAction);
    if (auto* button = qobject_cast<QAbstractButton*>(toolButtonOf(viewOriginalAction))) {
        button->setFixedWidth(60);
        // Uses pressed rather than clicked, as the original is to appear while the button is still
        // down.
        connect(button, &QAbstractButton::pressed, this, &MainWindow::onViewOriginalPressed);
    }
    viewToolBar->addWidget(toolbarSeparator());
    viewToolBar->addAction(revertAction);
    if (QWidget* button = toolButtonOf(revertAction))
        button->setFixedWidth(60);
    viewToolBar->addWidget(toolbarSeparator());

    zoomText = new QLineEdit;
    zoomText->setObjectName(QStringLiteral("zoomText"));
    zoomText->setReadOnly(true);
    zoomText->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    zoomText->setMinimumWidth(60);
    zoomText->setMaximumWidth(60);
    zoomText->setMaximumHeight(22);
    // Set back from the direction the toolbar gets below; the slider needs the same, so that its
    // low end stays on the left.
    zoomText->setLayoutDirection(Qt::LeftToRight);
    viewToolBar->addWidget(zoomText);

    zoomSlider = new QDoubleSlider;
    zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    zoomSlider->setOrientation(Qt::Horizontal);
    zoomSlider->setFixedWidth(100);
    zoomSlider->setLayoutDirection(Qt::LeftToRight);
    viewToolBar->addWidget(zoomSlider);

    viewToolBar->setToolButtonStyle(Qt::ToolButtonFollowStyle);
    viewToolBar->setLayoutDirection(Qt::RightToLeft);
}

int MainWindow::currentPage() const
{
    return stackedLayout->currentIndex();
}

// Gives the browser, making it at the first call. It has no parent until joinPages() puts it in
// the stack, and the destructor relies on that to tell whether it must delete the browser itself.
PXBrowserFrame* MainWindow::browserPage()
{
    if (browserFrame)
        return browserFrame;
    // Made outside the window, it has the styling its widgets ask for taken
    // back and is styled once, when it first shows.
    browserFrame = new PXBrowserFrame(nullptr);
    dropPolishRequests(browserFrame);
    connect(browserFrame, &PXBrowserFrame::selectionCountChanged, this, &MainWindow::onBrowserSelectionCountChanged);
    connect(browserFrame, &PXBrowserFrame::countChanged, this, &MainWindow::onBrowserCountChanged);
    connect(browserFrame, &PXBrowserFrame::fileTriggered, this, &MainWindow::onBrowserFileTriggered);
    // qOverload<>() picks the version without arguments; importFiles() and dropEvent() use the one
    // that takes a list.
    connect(addFilesAction, &QAction::triggered, browserFrame, qOverload<>(&PXBrowserFrame::addFiles));
    connect(removeAction, &QAction::triggered, browserFrame, &PXBrowserFrame::removeSelectedFiles);
    connect(batchAction, &QAction::triggered, browserFrame, &PXBrowserFrame::batchDenoise);
    return browserFrame;
}

PXEditingFrame* MainWindow::editorPage()
{
    if (editingFrame)
        return editingFrame;
    // The editor and its tools frame, made outside the window like the
    // browser; the tools frame joins its dock when the editor first shows.
    toolsFrame = new PXToolsFrame(nullptr);
    dropPolishRequests(toolsFrame);
    // Connected before the editor exists, so a change of tool made while the two are bound already
    // reaches the window. updateMenuActions() reads the editor just on the editor page, which is
    // not current yet.
    connect(toolsFrame, &PXToolsFrame::frameChanged, this, &MainWindow::onToolsFrameChanged);

    editingFrame = new PXEditingFrame(nullptr);
    dropPolishRequests(editingFrame);
    // Comes before the connections below: signals the editor sends while it is being bound do not
    // reach the window.
    editingFrame->bindToolsFrame(toolsFrame);
    connect(editingFrame, &PXEditingFrame::imageChanged, this, &MainWindow::onEditImageChanged);
    connect(editingFrame, &PXEditingFrame::imageProcessed, this, &MainWindow::onEditImageChanged);
    connect(editingFrame, &PXEditingFrame::scaleChanged, this, &MainWindow::onScaleChanged);
    connect(editingFrame, &PXEditingFrame::scaleRangeChanged, this, &MainWindow::onScaleRangeChanged);
    connect(actualSizeAction, &QAction::triggered, editingFrame, &PXEditingFrame::zoomActual);
    connect(fitInAction, &QAction::triggered, editingFrame, &PXEditingFrame::zoomFit);
    connect(zoomInAction, &QAction::triggered, editingFrame, &PXEditingFrame::zoomIn);
    connect(zoomOutAction, &QAction::triggered, editingFrame, &PXEditingFrame::zoomOut);
    connect(saveAsAction, &QAction::triggered, editingFrame, &PXEditingFrame::saveAs);
    connect(rotateLeftAction, &QAction::triggered, editingFrame, &PXEditingFrame::rotateLeft);
    connect(rotateRightAction, &QAction::triggered, editingFrame, &PXEditingFrame::rotateRight);
    // Slider and editor drive each other: moving the slider zooms the editor, whose scaleChanged
    // comes back through onScaleChanged().
    connect(zoomSlider, qOverload<double>(&QDoubleSlider::valueChanged), editingFrame, &PXEditingFrame::zoom);
    return editingFrame;
}

PXToolsFrame* MainWindow::toolsPanel()
{
    // Called for its side effect, as the tools frame is made together with the editor.
    editorPage();
    return toolsFrame;
}

// The pages up to `page` put in the stack, hidden, before the window first
// shows or uses them: in the window, their dialogs and messages have it as
// their parent. They are styled when they first show.
void MainWindow::joinPages(int page)
{
    // Page numbers double as stack indexes. The call in the condition makes the browser if needed,
    // so browserFrame is set in the next line.
    if (page >= BrowserPage && stackedLayout->indexOf(browserPage()) < 0)
        stackedLayout->insertWidget(BrowserPage, browserFrame);
    // The browser must be in the stack by now, even if it has not been shown: insertWidget()
    // limits the index to the number of pages, so without it the editor would take the browser's
    // place.
    if (page >= EditorPage && stackedLayout->indexOf(editorPage()) < 0)
        stackedLayout->insertWidget(EditorPage, editingFrame);
}

void MainWindow::setCurrentPage(int page)
{
    // Has to come first, because the stack ignores an index it has no page for. When the page does
    // change, currentChanged refreshes menus and toolbars; asking for the current page changes
    // nothing.
    joinPages(page);
    stackedLayout->setCurrentIndex(page);
}

void MainWindow::updateToolbarActions()
{
    const int page = currentPage();
    // Runs on the first visit to the editor; afterwards the dock has both its title bar and its
    // widget, and these two steps are skipped.
    if (page == EditorPage && !dockWidget->titleBarWidget())
        createDockTitleBar();
    if (page == EditorPage && !dockWidget->widget())
        dockWidget->setWidget(toolsPanel());
    // Made visible after it is filled, so the dock does not appear empty.
    dockWidget->setVisible(page == EditorPage);
    fileToolBar->setVisible(page == BrowserPage);
    browserToolBar->setVisible(page == BrowserPage);
    editToolBar->setVisible(page == EditorPage);
    viewToolBar->setVisible(page == EditorPage);
}

// Works out the menu state anew from the current page and the editor, so it can be called after
// any change. On the editor page editingFrame and toolsFrame are set, because joinPages() made
// them before that page could become current.
void MainWindow::updateMenuActions()
{
    const int page = currentPage();
    QAction* const viewActions[] = {saveAsMenuAction, actualSizeAction, fitInAction,
                                    zoomInAction, zoomOutAction, beforeAfterAction};
    if (page == EditorPage) {
        // Without a result image there is nothing to save, zoom or compare.
        if (!editingFrame->hasAfterImage()) {
            for (QAction* a : viewActions)
                a->setEnabled(false);
        } else {
            // Each mode turns off the commands that would have no effect: 0 Fit and Zoom Out, 1
            // Actual Size, 3 Zoom In, 4 Zoom Out. In mode 1, for example, fitting and both zoom
            // steps stay available.
            const int mode = editingFrame->zoomMode();
            saveAsMenuAction->setEnabled(true);
            fitInAction->setEnabled(mode != 0);
            actualSizeAction->setEnabled(mode != 1);
            zoomInAction->setEnabled(mode != 3);
            // Nothing to zoom out of when fitted or at the smallest scale.
            zoomOutAction->setEnabled(mode != 0 && mode != 4);
            // The comparison is off while tool frame 5 is open, the same frame for which
            // onToolsFrameChanged() turns off rotation.
            beforeAfterAction->setEnabled(toolsFrame->currentFrame != 5);
            beforeAfterAction->setChecked(editingFrame->isBeforeAndAfter());
        }
        openAction->setEnabled(false);
    } else {
        for (QAction* a : viewActions)
            a->setEnabled(false);
        if (page == BrowserPage)
            openAction->setEnabled(true);
    }
}

// Example: a 1171 x 672 frame in an area of 1920 x 1055 starting at (0, 25) goes to (374, 216). A
// frame 2000 wide would give x = -40, which is raised to 0.
QPoint MainWindow::centeredPosition(const QSize& frameSize, const QRect& available)
{
    // A window larger than the area keeps its title bar on the screen.
    return {std::max(available.x(), available.x() + (available.width() - frameSize.width()) / 2),
            std::max(available.y(), available.y() + (available.height() - frameSize.height()) / 2)};
}

void MainWindow::moveToCenter()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Both the size used and move() include the window's frame, so the title bar counts in the
    // centring.
    move(centeredPosition(frameGeometry().size(), screen->availableGeometry()));
}

void MainWindow::open()
{
    openImageFile();
}

void MainWindow::save()
{
    // Runs the same saveAs() as the toolbar's action. Its result matters in askToSaveChanges() but
    // not here.
    if (editingFrame)
        editingFrame->saveAs();
}

void MainWindow::restore()
{
    if (!editingFrame)
        return;
    editingFrame->restore();
    updateMenuActions();
    updateToolbarActions();
}

void MainWindow::beforeAfter()
{
    if (!editingFrame)
        return;
    editingFrame->toggleBeforeAndAfter();
    updateMenuActions();
}

void MainWindow::onlineHelp()
{
    QDesktopServices::openUrl(QUrl(PXEnvironment::env()->url()->helpURL(), QUrl::TolerantMode));
}

void MainWindow::faq()
{
    QDesktopServices::openUrl(QUrl(PXEnvironment::env()->url()->faqURL(), QUrl::TolerantMode));
}

void MainWindow::ccs()
{
    // Opens the support page, the one cssURL() composes.
    QDesktopServices::openUrl(QUrl(PXEnvironment::env()->url()->cssURL(), QUrl::TolerantMode));
}

void MainWindow::about()
{
    PXPlatformUI::about(this);
}

void MainWindow::openImageFile()
{
    QStringList files;
    const int accepted = PXFileController::openImageDialog(
        this, files, PXSettings::defaultSettings()->lastOpenDir(), QFileDialog::ExistingFiles);
    // Reached from File > Open and from the start page alike; a cancelled dialog leaves the page
    // as it is.
    if (accepted == 1 && !files.isEmpty())
        importFiles(files);
}

// Returns false, with nothing changed, when none of the files is of a supported type; otherwise
// the unsupported ones are left out without a message.
bool MainWindow::importFiles(const QStringList& chosen)
{
    QStringList supported;
    for (const QString& f : chosen) {
        if (PXCommon::isSupportedFile(f))
            supported.append(f);
    }
    if (supported.isEmpty())
        return false;
    // The browser joins the window before it gets the files, so messages it shows while adding
    // them have a parent. The page is switched afterwards, when the list is already filled.
    joinPages(BrowserPage);
    browserFrame->addFiles(supported);
    setCurrentPage(BrowserPage);
    // Remembers the folder of the first supported file: "/photos/a.jpg" stores "/photos". The
    // notice receives the outcome of saving that setting.
    PXSettingsNotice::report(PXSettings::defaultSettings()->setLastOpenDir(QFileInfo(supported.first()).path()), this);
    return true;
}

void MainWindow::onBrowserCountChanged(int count)
{
    if (count != 0) {
        statusBar()->showMessage(QString::number(count) + QLatin1Char(' ') + tr("Photo(s)"));
    } else {
        statusBar()->showMessage(QString());
        // An emptied list leads back to the start page.
        setCurrentPage(StartPage);
    }
    batchAction->setEnabled(count > 0);
}

void MainWindow::onBrowserSelectionCountChanged(int count)
{
    removeAction->setEnabled(count > 0);
    batchAction->setEnabled(count > 0);
    editAction->setEnabled(count > 0);
}

void MainWindow::onBrowserFileTriggered(QString file)
{
    // Lives on the stack and blocks this call in exec() while the thread reads. If it is closed
    // earlier, Qt drops its connection; the reader goes on and its image is still opened.
    QWaitingDialog dialog(this);
    auto* reader = new PXImageReadThread(file);
    connect(reader, &PXImageReadThread::readFinished, this,
            [this, reader](QString path, QImage image, QImage mask) {
                onImageRead(path, image, mask, reader->status());
            });
    // The reader has no parent and deletes itself once its thread has ended.
    connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    // The signal comes from the other thread and so waits for the event loop that exec() runs.
    // Even a read that ends at once cannot close the dialog before it is open.
    connect(reader, &QThread::finished, &dialog, &QDialog::close);
    reader->start();
    dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog.exec();
}

void MainWindow::onImageRead(const QString& file, const QImage& image, const QImage& mask, int status)
{
    // Tested before the null image, so that a photo refused for its size gets its own message
    // rather than the one for damaged files.
    if (status == PXImageReadThread::ReadTooLarge) {
        showToast(tr("This photo is too large to be edited on this computer."), 600, this, 0.5, 0.5);
        return;
    }
    if (image.isNull()) {
        showToast(tr("The current file cannot be opened. It is either damaged or unsupported."), 600, this,
                  0.5, 0.5);
        return;
    }
    auto document = std::make_shared<PXEngineDataSource>();
    document->resetImage(file, image, mask);
    // The editor has its document before its page is shown, as the page change reads
    // hasAfterImage() to set the menus.
    openDocument(document);
    setCurrentPage(EditorPage);
    setWindowTitle(PXEnvironment::applicationName() + QStringLiteral(" - ") + QFileInfo(file).fileName());
}

void MainWindow::openDocument(std::shared_ptr<PXEngineDataSource> document)
{
    // Makes the editor if this is the first document, so editingFrame can be used without a test.
    joinPages(EditorPage);
    editingFrame->resetEngineControllerManager(std::move(document));
}

void MainWindow::showToast(const QString& text, int milliseconds, QWidget* parent, double x, double y)
{
    PXToastMessage::show(text, milliseconds, parent, x, y);
}

void MainWindow::onBrowserEditTriggered()
{
    // The photo the information pane shows.
    const QString file = browserFrame ? browserFrame->currentFile() : QString();
    // The name is empty when there is no browser yet or its pane shows no file; Edit then does
    // nothing.
    if (!file.isEmpty())
        onBrowserFileTriggered(file);
}

void MainWindow::onEditImageChanged(QImage image)
{
    if (image.isNull())
        statusBar()->showMessage(QString());
    else
        statusBar()->showMessage(
            QStringLiteral("%1 x %2 %3").arg(image.width()).arg(image.height()).arg(tr("IDS_PIX")));
    // The menus depend on whether there is a result image, and that may just have changed.
    updateMenuActions();
}

void MainWindow::onScaleChanged(double scale)
{
    zoomSlider->setValue(scale, true);
    // The conversion cuts off the fraction: a scale of 0.999 is shown as "99 %".
    zoomText->setText(QStringLiteral("%1 %").arg(int(scale * 100)));
    updateMenuActions();
}

void MainWindow::onScaleRangeChanged(double minimum, double maximum)
{
    {
        // New limits can move the slider's value, and the valueChanged signal would then zoom the
        // editor. The inner block ends the blocking as soon as the limits are set.
        const QSignalBlocker blocker(zoomSlider);
        zoomSlider->setMinimum(minimum);
        zoomSlider->setMaximum(maximum);
    }
    // Shows the lower limit until the next scaleChanged: a minimum of 0.25 reads "25 %".
    zoomText->setText(QStringLiteral("%1 %").arg(int(minimum * 100)));
}

void MainWindow::onMainFrameChanged(int /*index*/)
{
    updateMenuActions();
    updateToolbarActions();
}

// Returns true when the caller may leave the document: nothing was changed, the changes were
// saved, or the user gave them up.
bool MainWindow::askToSaveChanges()
{
    if (!editingFrame || !editingFrame->hasUnsavedChanges)
        return true;
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, QApplication::applicationDisplayName(), tr("IDS_SAVE_PROMPT"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    // Any result of saveAs() other than 1 counts as not saved and keeps the user in the editor.
    if (answer == QMessageBox::Save)
        return editingFrame->saveAs() == 1;
    if (answer != QMessageBox::Discard)
        return false;
    // The changes are given up: a later close must not ask about them again.
    editingFrame->hasUnsavedChanges = false;
    return true;
}

void MainWindow::onBackToBrowser()
{
    // Comes before any step that changes the page, so Cancel leaves the editor untouched.
    if (!askToSaveChanges())
        return;
    if (editingFrame)
        editingFrame->deactive();
    setCurrentPage(BrowserPage);
    // The pointer is set even if the browser was not used before, since setCurrentPage() makes it.
    browserFrame->active();
    setWindowTitle(PXEnvironment::applicationName());
}

void MainWindow::onToolsFrameChanged(int index)
{
    if (index == 5) {
        rotateLeftAction->setEnabled(false);
        rotateRightAction->setEnabled(false);
    } else {
        rotateLeftAction->setEnabled(true);
        rotateRightAction->setEnabled(true);
        viewOriginalAction->setEnabled(true);
    }
    updateMenuActions();
}

void MainWindow::onViewOriginalPressed()
{
    QWidget* button = toolButtonOf(viewOriginalAction);
    if (!button || !editingFrame)
        return;
    viewOriginalAction->setIcon(QIcon(QStringLiteral(":/kp/icon/icon_ba_pressed.png")));
    // The filter is there just while the button is held; eventFilter() waits for the release and
    // removes it.
    button->installEventFilter(this);
    // First half of a pair: the toggle on release undoes this one, so each press needs exactly one
    // release to bring the result back.
    editingFrame->toggleOriginalAndResult();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* button = toolButtonOf(viewOriginalAction);
    if (button && editingFrame && watched == button && event->type() == QEvent::MouseButtonRelease) {
        editingFrame->toggleOriginalAndResult();
        // The next press installs the filter again.
        button->removeEventFilter(this);
        // Returning true below keeps the release from the button, which would otherwise stay drawn
        // as pressed.
        if (auto* b = qobject_cast<QAbstractButton*>(button))
            b->setDown(false);
        viewOriginalAction->setIcon(QIcon(QStringLiteral(":/kp/icon/icon_ba.png")));
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// An ignored close event keeps the window open, which is how Cancel or an unfinished save stops
// the program from ending.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (askToSaveChanges())
        event->accept();
    else
        event->ignore();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Files can be dropped on the start and browser pages; in the editor the drag is refused, so
    // an open photo is not left by accident.
    const int page = currentPage();
    if (event->mimeData()->hasUrls() && (page == StartPage || page == BrowserPage))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const int page = currentPage();
    if (!(page == StartPage || page == BrowserPage) || !event->mimeData()->hasUrls())
        return;
    QStringList supported;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Empty for an address that is no local file, such as a picture dragged from a web page;
        // those are skipped.
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && PXCommon::isSupportedFile(path))
            supported.append(path);
    }
    if (supported.isEmpty())
        return;
    // Same order as in importFiles(), but a drop does not change the folder the open dialog starts
    // in.
    joinPages(BrowserPage);
    browserFrame->addFiles(supported);
    setCurrentPage(BrowserPage);
}
