// The light-table window: the project's grid on a light table, a strip of spare images below it,
// the grid's dimensions, the thumbnail size and the state shown, and an import of picture files.
// It works on the project's live grid; the main window writes the grid into the configuration
// when it opens the window and again on OK, and rebuilds it from there on Cancel (for projects of
// individual images), which undoes the edits.
//
// While the window exists the project hands pictures pushed out of its grid to the spare images
// (spareProject); the destructor takes that back before the spare images and their pictures go.
// Read-only for a project whose input is not individual images: no dimensions, no import, no
// spare images, and a table that changes nothing.
//
// Settings: "lighttable/lastpath" (the folder the import starts in) and "lighttable/imagesize"
// (thumbnail size, 20..200, default 100) are read when the window opens and written only by the
// OK that closes it; the geometry under "lighttable/geometry" (TwDialog). Escape and Return do
// not close the window; Ctrl+A selects all of the focused table, Ctrl+D deselects it.
//
// GUI thread only.
#pragma once

#include "spindora/core/widgets/TwDialog.h"
#include "spindora/project/TwObjectProject.h"

class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class ObjectLightTable;

class DialogObjectLightTable : public TwDialog {
    Q_OBJECT
public:
    DialogObjectLightTable(TwObjectProject* project, QWidget* parent);
    ~DialogObjectLightTable() override;

    bool isReadOnly() const { return m_readOnly; }
    TwObjectProject* spareImages() { return &m_spareImages; }
    ObjectLightTable* lightTable() const { return m_lightTable; }
    // Null when read-only, as are the dimension spin boxes and the import button.
    ObjectLightTable* spareTable() const { return m_spareTable; }
    QSpinBox* columnsSpinBox() const { return m_columns; }
    QSpinBox* rowsSpinBox() const { return m_rows; }
    QSpinBox* statesSpinBox() const { return m_states; }
    QSpinBox* imageSizeSpinBox() const { return m_imageSize; }
    QSlider* imageSizeSlider() const { return m_imageSizeSlider; }
    QComboBox* stateComboBox() const { return m_stateCombo; }
    QLabel* stateLabel() const { return m_stateLabel; }
    QPushButton* addImagesButton() const { return m_addImages; }
    QPushButton* updateButton() const { return m_update; }
    QDialogButtonBox* buttonBox() const { return m_buttons; }

public slots:
    // Applies the dimension spin boxes to the project; false (after a message) when the project
    // cannot take such a grid, the spin boxes then showing the project's dimensions again.
    bool updateToData();
    void updateViewState();
    void updateFromData();
    void addImagesDialog();
    void changedViewstate(int state);
    void refreshRowsColumns();
    // Applies pending dimensions; when that pushed pictures into the spare images the window
    // stays open showing them, and the next OK closes it. The settings are written by the OK
    // that closes the window.
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The spare images: a strip that grows and shrinks with its pictures.
    TwObjectProject m_spareImages;
    TwObjectProject* m_project;
    bool m_readOnly;
    QDialogButtonBox* m_buttons = nullptr;
    ObjectLightTable* m_lightTable = nullptr;
    ObjectLightTable* m_spareTable = nullptr;
    QScrollArea* m_lightScroll = nullptr;
    QScrollArea* m_spareScroll = nullptr;
    QSpinBox* m_columns = nullptr;
    QSpinBox* m_rows = nullptr;
    QSpinBox* m_states = nullptr;
    QSpinBox* m_imageSize = nullptr;
    QSlider* m_imageSizeSlider = nullptr;
    QComboBox* m_stateCombo = nullptr;
    QLabel* m_stateLabel = nullptr;
    QPushButton* m_update = nullptr;
    QPushButton* m_addImages = nullptr;
    QGroupBox* m_controls = nullptr;

    void buildControls();
    int sparePictureCount() const;
    void applyStatesAsRows();
};
