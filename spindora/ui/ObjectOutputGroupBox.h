// One output of a project in the project window's output list: a group box with the kind's title,
// a line about the kind (image width, Flash version), the output file's name and size, and four
// buttons: the output's settings dialog, create the output, open it, remove the output.
//
// ObjectOutputGroupBox does all but the kind's title and line, which ObjectQtvrOutputGroupBox,
// ObjectFlashOutputGroupBox and ObjectHtmlOutputGroupBox add in updateInfo(). The window creates a
// box per item (ObjectMainWindow::createOutputGroupBox) and deletes it when it removes the item or
// when the project is replaced (a rebuild of the list after a load keeps the boxes of the items
// added while it ran); a box holds plain pointers to the item and the window and must never
// outlive a replacement of the window's project.
//
// Creating an output writes through the real writers (TwOutputExport); a writer's failure reaches
// the user as a box naming the output, with what the writer said. Every question goes through
// TwPrompt. GUI thread only.
#pragma once

#include <QGroupBox>
#include <QPointer>
#include <QString>

class DialogObjectOutput;
class ObjectMainWindow;
class QDialog;
class QLabel;
class QPushButton;
class RtvConfigObjectOutputItem;
class TwFileLabel;

class ObjectOutputGroupBox : public QGroupBox {
    Q_OBJECT
public:
    // Results of openParameter and exportFile; any other value is the export's
    // (TwOutputExport::createOutput: ExportRunning, before any question, while another export of
    // the project runs).
    enum Result {
        Success = 0,
        NoDialog = 1,        // openParameter: no settings dialog for this kind of item
        NothingWritten = -1, // empty file name, no project, overwrite refused
        NotSaved = -95,      // the project had to be saved first and was not
        NoWindow = -97,
        NoItem = -99,
    };

    ObjectOutputGroupBox(RtvConfigObjectOutputItem* item, ObjectMainWindow* window);
    ~ObjectOutputGroupBox() override;

    // Refreshes the buttons' states and the file line; the kinds add their title and line.
    virtual void updateInfo();
    // The named output file's size, whatever else the last export wrote; -1 when it does not
    // exist.
    virtual qint64 outputFileSize();
    // The output file's name without folder; empty without window.
    QString outputFileName() const;
    // The output file and the page file, placeholders expanded, absolute against the project's
    // base folder; empty without window or project.
    QString outputFilePath() const;
    QString pageFilePath() const;
    // Whether the item writes its HTML page.
    bool pageCounts() const;

    // The size shown after the file name, in the default locale's format: " - " for a negative
    // size, else kB up to 1,000,000 bytes and MB above, one decimal, right-aligned in 10 places.
    static QString sizeText(qint64 size);

    RtvConfigObjectOutputItem* outputItem() const { return item; }
    ObjectMainWindow* window() const { return mainWindow; }
    // The open settings dialog, or null.
    QDialog* parameterDialogWindow() const { return parameterDialog; }

    QLabel* infoLabel = nullptr;
    TwFileLabel* fileLabel = nullptr;
    QPushButton* createButton = nullptr;
    QPushButton* parameterButton = nullptr;
    QPushButton* openButton = nullptr;
    QPushButton* removeButton = nullptr;

public slots:
    virtual int openParameter(bool removeOnCancel);
    int openParameter();
    virtual void duplicate();
    virtual void saveTemplate();
    // The settings dialog of the item's kind, with this box as parent; null for other items or
    // while the dialog of that kind is not built into the program.
    DialogObjectOutput* getDialog();
    virtual int exportFile();
    virtual void removeItem();
    virtual void openFile();
    virtual void parameterDialogDestroyed();
    virtual void parameterDialogAccepted();
    virtual void parameterDialogRejectedDelete();

protected:
    // The kind's line: "Image width: %1" with the item's tile width, or "auto".
    QString imageWidth(const QString& autoText) const;

private:
    QPointer<QDialog> parameterDialog;
    RtvConfigObjectOutputItem* item = nullptr;
    ObjectMainWindow* mainWindow = nullptr;
};

class ObjectQtvrOutputGroupBox : public ObjectOutputGroupBox {
    Q_OBJECT
public:
    ObjectQtvrOutputGroupBox(RtvConfigObjectOutputItem* item, ObjectMainWindow* window);
    void updateInfo() override;
};

class ObjectFlashOutputGroupBox : public ObjectOutputGroupBox {
    Q_OBJECT
public:
    ObjectFlashOutputGroupBox(RtvConfigObjectOutputItem* item, ObjectMainWindow* window);
    void updateInfo() override;
};

class ObjectHtmlOutputGroupBox : public ObjectOutputGroupBox {
    Q_OBJECT
public:
    ObjectHtmlOutputGroupBox(RtvConfigObjectOutputItem* item, ObjectMainWindow* window);
    void updateInfo() override;
};
