// The page "Z": picks the mounted zoom lens from the lens files (<name>.lns) of the lens folder,
// shows its texts and markers, and references the zoom drive against its end stop when the user
// chooses a lens. The settings library reads the lens file (CVantorConfig::LoadLens).
#pragma once

#include "headapp/VantorPage.h"

#include <functional>

class QComboBox;
class QPlainTextEdit;

class CPropPageZoom : public CVantorPage {
    Q_OBJECT

public:
    explicit CPropPageZoom(QWidget* parent = nullptr);

    // Lists the lens files of the lens folder, names without the extension; a missing folder
    // gives an empty list.
    void FillLensList();
    // Takes a lens by name: reads its file into the settings and stores the name. A file that
    // cannot be opened or read keeps the stored lens and shows string 220. The information
    // text is rebuilt from the settings' current values either way.
    void SelectLens(const QString& name);
    void OnLensSelChange();
    QString InfoText() const { return m_info; }

    CTrelixEnclosure* m_enclosure = nullptr;
    CVantorConfig* m_config = nullptr;
    QString m_lensFolder;
    // How an error reaches the user; a message box unless set.
    std::function<void(const QString&)> m_showError;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* m_lenses = nullptr;     // 1050
    QPlainTextEdit* m_infoEdit = nullptr;  // 1052
    QString m_info;
    bool m_filling = false;
};
