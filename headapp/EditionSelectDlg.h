// The device-type dialog: lists the assembly descriptions (*.asm) of the program folder, the
// head software's Documents folder and the system folder, each file name once (the first folder
// that holds a name wins; names that differ only in the case of A to Z count as one), under the
// assembly's name or else its file name, sorted by the text shown. OK answers the file's edition
// (its name without ".asm"), never the name shown. An empty list names the folders searched.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;

class CEditionSelectDlg : public QDialog {
    Q_OBJECT

public:
    // The folders default to those of the program (platform/folders.h); tests name their own.
    explicit CEditionSelectDlg(QWidget* parent = nullptr, QStringList folders = QStringList());

    // Adds the assembly files of one folder to the list.
    virtual void AddAssemblyFiles(const QString& folder);

    // After OK: the chosen edition (UTF-8 file name without ".asm"), or empty when the list was
    // empty; HasEdition tells the two apart.
    bool HasEdition() const { return m_hasEdition; }
    QByteArray Edition() const { return m_edition; }
    bool m_bDoNotAskAgain = false;

    // The list as shown: display texts, and the file names behind them, in order.
    QStringList DisplayedNames() const;
    QStringList FileNames() const;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();

    QStringList m_folders;
    QComboBox* m_devices = nullptr;     // 1059
    QLabel* m_nothingFound = nullptr;   // the folders searched, when none holds an assembly
    QCheckBox* m_doNotAsk = nullptr;    // 1061
    QByteArray m_edition;
    bool m_hasEdition = false;
    bool m_initialised = false;
};
