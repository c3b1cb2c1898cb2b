// The preferences: four tabs of application settings, read from the settings store when the
// dialog opens and written back on OK; Cancel and the close box write nothing. Each setting takes
// effect where its owner reads it next. "Reset warnings" acts at once (and then disables itself).
// The folder fields show the folders their owners use now and write a key only when changed.
// Every widget that shows a setting carries the setting's key as its object name. Runs modally on
// the GUI thread.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TwFileLineEdit;

class DialogObjectSettings : public QDialog {
    Q_OBJECT
public:
    explicit DialogObjectSettings(QWidget* parent = nullptr);
    ~DialogObjectSettings() override;

    // The folders the owners use now, as absolute paths with "/" separators, in the order skin,
    // controller, template, turntable.
    static QStringList foldersInUse();

    QComboBox* languageBox() const { return m_languageBox; }
    QPushButton* resetWarningsButton() const { return m_resetWarnings; }
    QLabel* networkWarning() const { return m_networkWarning; }
    QDialogButtonBox* buttonBox() const { return m_buttonBox; }

private slots:
    void saveAndClose();
    void resetWarnings();

private:
    QGroupBox* createGeneralPage();
    QGroupBox* createFilesPage();
    QGroupBox* createImagesPage();
    QGroupBox* createWebServerPage();
    void fillLanguageList();
    void readSettings();
    void writeSettings();
    QCheckBox* makeCheck(const QString& text, const char* key);
    TwFileLineEdit* makeFolderField(const QString& caption, const char* key);

    QGroupBox* m_generalGroup = nullptr;
    QGroupBox* m_imagesGroup = nullptr;
    QGroupBox* m_filesGroup = nullptr;
    QGroupBox* m_webServerGroup = nullptr;
    QDialogButtonBox* m_buttonBox = nullptr;
    QCheckBox* m_confirmOverwrite = nullptr;
    QCheckBox* m_immediateCreate = nullptr;
    QComboBox* m_filterBox = nullptr;
    QComboBox* m_languageBox = nullptr;
    QLineEdit* m_suffixEdit = nullptr;
    QLineEdit* m_outputFolderEdit = nullptr;
    TwFileLineEdit* m_skinFolder = nullptr;
    TwFileLineEdit* m_controllerFolder = nullptr;
    TwFileLineEdit* m_templateFolder = nullptr;
    TwFileLineEdit* m_turntableFolder = nullptr;
    QCheckBox* m_versionCheck = nullptr;
    QCheckBox* m_versionCheckBeta = nullptr;
    QCheckBox* m_compressTiff = nullptr;
    QCheckBox* m_rememberPanels = nullptr;
    QSpinBox* m_previewSize = nullptr;
    QCheckBox* m_hideFiles = nullptr;
    QCheckBox* m_webServerEnabled = nullptr;
    QCheckBox* m_localOnly = nullptr;
    QSpinBox* m_port = nullptr;
    QCheckBox* m_showDebugLog = nullptr;
    QPushButton* m_resetWarnings = nullptr;
    QLabel* m_networkWarning = nullptr;
};
