// A line edit for a file or folder name. Paths inside its base folder are shown relative to it;
// its "Open..." button (placed by the caller beside the field) opens a file or folder dialog;
// files whose names match the filter can be dropped on it.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QStringList>

class QPushButton;

// The wildcard patterns of one entry of a file dialog filter: the text inside the parentheses at
// the end of "Images (*.jpg *.png)", or the whole entry when it has none, split at blanks.
QStringList filterPatterns(const QString& filter);

class TwFileLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TwFileLineEdit(QWidget* parent = nullptr);
    ~TwFileLineEdit() override;

    // Shows path relative to basePath when it lies in the base folder or one level above it;
    // absolute otherwise, and always when the base is empty or a resource path (":...") or the
    // path itself is relative. Shown with native separators.
    void setFileName(const QString& path);

    // Folder against which paths are made relative and resolved; may be a resource path.
    QString basePath;
    // Caption of the file dialog.
    QString caption;
    // File dialog filter: entries separated by ";;", each a description and its patterns in
    // parentheses. Also decides which dropped files the field takes; without one it takes none.
    QString filter;
    // The "Open..." button. The field does not place it: the button has no parent (so it never
    // shows on top of the field) until the caller puts it into a layout, and the field deletes it
    // when it is still unplaced then.
    QPushButton* openButton = nullptr;
    // The field holds a folder instead of a file.
    bool directoryMode = false;
    // File mode: open an existing file (true) or ask for a file name to save (false).
    bool openExisting = true;

signals:
    void fileDropped();

public slots:
    void openFileDialog();

protected slots:
    void updateToolTip();
    void openInFinder();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Guards the destructor against a button its layout's widget has deleted already.
    QPointer<QPushButton> m_ownButton;
    // The field's path with "/" separators, joined to the base folder when it is relative.
    QString resolvedPath() const;
};
