// A read-only label for a file name, with the name as tool tip and a context menu that shows the
// file in the file manager.
#pragma once

#include <QLabel>
#include <QString>

class TwFileLabel : public QLabel {
    Q_OBJECT
public:
    explicit TwFileLabel(QWidget* parent = nullptr);
    ~TwFileLabel() override;

    // Stores the name and uses it as tool tip; the label's text is the caller's.
    void setFileName(const QString& name);
    QString fileName;

protected slots:
    void openInFinder();

protected:
    // Only when a file name is set: one entry, "Show in Explorer".
    void contextMenuEvent(QContextMenuEvent* event) override;
};
