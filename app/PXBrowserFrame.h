#pragma once

#include <QFrame>
#include <QList>
#include <QModelIndex>
#include <QString>

class FileInfoFrame;
class PXThumbsViewer;
class QFrame;
class QHBoxLayout;
class QVBoxLayout;

namespace Ui {
// The page's form: the grid on the left, a rule, the information pane on the
// right, between two horizontal rules.
class PXBrowserFrame
{
public:
    QVBoxLayout* verticalLayout_3 = nullptr;
    QFrame* line_2 = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    PXThumbsViewer* listView = nullptr;
    QFrame* line_3 = nullptr;
    QVBoxLayout* infoFrame = nullptr;
    QFrame* line = nullptr;

    void setupUi(QFrame* form);
    void retranslateUi(QFrame* form);
};
} // namespace Ui

// The thumbnail browser: every imported photo as a thumbnail, and the
// information pane for the selected one. The grid's items are the list of
// photos; every list this page hands out is read from the grid.
class PXBrowserFrame : public QFrame
{
    Q_OBJECT
public:
    explicit PXBrowserFrame(QWidget* parent = nullptr);
    ~PXBrowserFrame() override;

    // Adds the paths not yet in the grid; returns true.
    bool addFiles(QList<QString> const& files);
    // The selected photos, the last row of the newest selection range first.
    QList<QString> getSelectedFiles() const;
    // All photos in the order of adding.
    QList<QString> getAllFiles() const;
    int fileCount() const;
    // The photo the information pane shows and the edit command opens: the
    // grid's current item when it is selected, else the first selected one.
    QString currentFile() const;
    // Announces the photo count again (on return from the editor).
    void active();
    virtual bool isSupportedFileFormat(QString const& file);

    // What the batch command works on: the selection, or every photo when
    // none is selected.
    QList<QString> batchFiles() const;

    PXThumbsViewer* thumbsViewer() const;
    // The information pane, built when the page is first shown or asked
    // to show a photo's information (the window opens on the start page).
    FileInfoFrame* fileInfoFrame() const;

Q_SIGNALS:
    void fileTriggered(QString file);
    void selectionCountChanged(int count);
    void countChanged(int count);

public Q_SLOTS:
    void addFiles();
    void removeSelectedFiles();
    void batchDenoise();
    void onListDoubleClicked(const QModelIndex& index);
    void onSelectionCountChanged(int count);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void initFrame();
    FileInfoFrame* infoPane();
    void showFileInfo(const QString& path);

    Ui::PXBrowserFrame* ui;
    FileInfoFrame* m_infoFrame = nullptr;
    // The path the pane shows; empty for the empty state.
    QString m_shownFile;
};
