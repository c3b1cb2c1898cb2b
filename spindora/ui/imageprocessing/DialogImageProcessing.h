// The image-processing window: one cell of the project's grid at a time in the image view between
// two rulers, and one parameter panel at a time beside it (the overview or a tool's panel). Tools,
// zoom, cell navigation with wrap-around, display modes, warnings about the crop and the
// dewobble, auto-crop and reset, guides, and the helper pictures of the transform tools.
//
// Pictures are never loaded inside the slots that ask for them: they set reloadPending or
// helperImagesPending, and the 200 ms timer loads at most one cell and one helper pair per tick
// inside a progress dialog that keeps the window responsive (timerBusy keeps the tick from
// running again meanwhile). A held arrow key therefore queues nothing.
//
// Opened modeless from the project window (deleted when closed) or modal from a batch export.
// Close, Escape and the close box all accept: nothing is confirmed or discarded, the edits stay
// in the project. The whole-picture crop the window gives a project without one (the crop tools
// need a rectangle) is no edit: it goes again when the window closes with the crop untouched, so
// that a window closed without edits leaves the project unmodified. Geometry, splitter and the
// rulers' visibility are kept in the settings under "imageprocessing/...". User-interface thread
// only.
#pragma once

#include "spindora/core/widgets/TwDialog.h"
#include "spindora/ui/imageprocessing/DewobbleType.h"

#include <QDomNode>
#include <QRect>

class AddGuideWidget;
class AllParams;
class CropParams;
struct Guide;
class ImageWidget;
class LevelsParams;
class MaskParams;
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QTimer;
class QToolButton;
class QUndoStack;
class RulerWidget;
class SharpenParams;
class TransformParams;
class TwImage;
class TwObjectImageViewer;
class TwObjectProject;
struct TwMaskPoly;

class DialogImageProcessing : public TwDialog {
    Q_OBJECT
public:
    // parent may be null (batch export).
    DialogImageProcessing(TwObjectProject* project, QWidget* parent);
    ~DialogImageProcessing() override;

    // Whether the project holds edits, leaving aside the whole-picture crop this window gave an
    // unset crop, which goes again when the window closes with the crop untouched: what the
    // project window asks before "Save changes?" while this window is open.
    bool projectHasEdits();

    // Reads the three selectors (0 for a missing one) and shows that cell.
    void reloadCurrentImage();
    void showCell(int row, int column, int state);
    // The part of the rectangle (inclusive corners) that every picture of the grid covers once
    // shifted by its offsets.
    QRect autoCropRect(int left, int top, int right, int bottom) const;
    void updateCropWarning();
    void checkDewobbleWarning(int row, int state);

    // Every outcome (Close, Escape, the close box) accepts.
    void reject() override;
    // Whether the zoom follows the view's size: set by Zoom Fit (and the first picture), cleared
    // by any other choice of zoom.
    bool isZoomAtFit() const { return m_zoomAtFit; }
    // The zoom step Zoom Fit chooses for the view's size now.
    int fitZoomIndex() const;
    QSize sizeHint() const override;

    TwObjectImageViewer* viewer() const { return m_viewer; }
    ImageWidget* canvas() const;
    RulerWidget* horizontalRuler() const { return m_horizontalRuler; }
    RulerWidget* verticalRuler() const { return m_verticalRuler; }
    AddGuideWidget* addGuideWidget() const { return m_addGuide; }
    QComboBox* zoomCombo() const { return m_zoomCombo; }
    QSpinBox* columnSelector() const { return m_columnBox; }
    QSpinBox* rowSelector() const { return m_rowBox; }
    QSpinBox* stateSelector() const { return m_stateBox; }
    QAction* toolAction(int index) const { return m_toolActions[index]; }
    QAction* showRulersAction() const { return m_showRulers; }
    QGroupBox* toolGroup() const { return m_toolGroup; }
    QScrollArea* panelArea() const { return m_scrollArea; }
    QSplitter* splitter() const { return m_splitter; }
    AllParams* allParams() const { return m_allParams; }
    CropParams* cropParams() const { return m_cropParams; }
    LevelsParams* levelsParams() const { return m_levelsParams; }
    SharpenParams* sharpenParams() const { return m_sharpenParams; }
    MaskParams* maskParams() const { return m_maskParams; }
    TransformParams* transformParams() const { return m_transformParams; }
    QLabel* warningIcon() const { return m_warningIcon; }
    QLabel* cropWarning() const { return m_cropWarning; }
    QLabel* dewobbleWarning() const { return m_dewobbleWarning; }
    QLabel* loadWarning() const { return m_loadWarning; }
    QPushButton* closeButton() const { return m_closeButton; }
    QToolButton* displayModeButton() const { return m_displayModeButton; }
    QUndoStack* undoStack() const { return m_undoStack; }
    // The Edit menu's undo and redo actions (the stack's, followed by slotUndoRedo).
    QAction* undoAction() const { return m_undoAction; }
    QAction* redoAction() const { return m_redoAction; }
    TwImage* currentImage() const { return m_currentImage; }
    TwImage* helperImage() const { return m_helperImage; }
    bool isReloadPending() const { return m_reloadPending; }
    bool isHelperImagesPending() const { return m_helperImagesPending; }
    // How many cells and helper pairs were loaded so far.
    int cellLoads() const { return m_cellLoads; }
    int helperLoads() const { return m_helperLoads; }

protected:
    // The view's resizes, to fit the zoom again while it is at fit.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

protected slots:
    void slotToolChanged();
    void slotCrop();
    void slotLevels();
    void slotSharpen();
    void slotMask();
    void slotTransform();
    void slotZoomChanged(int index);
    void slotZoomIn();
    void slotZoomOut();
    void slotZoomFit();
    void slotZoom100();
    void slotShowRulers(bool show);
    void slotAddGuide();
    void slotGuideAdded(Guide* guide);
    void slotColumnChanged(int delta);
    void slotRowChanged(int delta);
    void slotStateChanged(int delta);
    void slotDisplayNormal();
    void slotDisplaySeethrough();
    void slotDisplayHighlights();
    void slotColumnRowStateChanged(int);
    void slotChangeDisplayMode(int);
    // The edit slots (DialogImageProcessingEdits.cpp): each turns one reported change into one
    // named undo command, pushes it (which applies it) and refreshes what shows it.
    void slotCropChanged(int dx, int dy, int dwidth, int dheight);
    void slotOrientationChanged(int orientation);
    void slotBGColorChanged(int dred, int dgreen, int dblue, bool changeTransparent);
    void slotMaskParamsChanged(int dred, int dgreen, int dblue, int dfeather);
    void slotMaskBordersChanged(bool top, bool bottom, bool left, bool right);
    void slotMaskPolyCreated(TwMaskPoly* maskPoly);
    void slotMaskPolyDeleted(TwMaskPoly* maskPoly);
    void slotMaskPolyPointsModified(TwMaskPoly* maskPoly);
    void slotMaskPolyParamsModified(TwMaskPoly* maskPoly);
    // One undo step each: the polygon copied to every other column (row, state) of the grid.
    void slotCopyMaskColumn(TwMaskPoly* maskPoly);
    void slotCopyMaskRow(TwMaskPoly* maskPoly);
    void slotCopyMaskState(TwMaskPoly* maskPoly);
    void slotLevelsChanged(int dblack, float dgamma, int dwhite, int dtemp, int dtint);
    void slotSharpenAmountChanged(double damount);
    void slotSharpenThresholdChanged(double dthreshold);
    void slotSharpenRadiusChanged(double dradius);
    void slotSharpenValuesChanged(double damount, double dthreshold, double dradius);
    void slotDewobbleAnchorImageChanged(int row, int state, int dimage);
    void slotCropFinished();
    void slotAutoCrop();
    void slotResetCrop(int currentX, int currentY, int currentWidth, int currentHeight);
    void slotEnableCropChanged();
    void slotIndTransChanged(int dx, int dy, int row, int column, int state);
    void slotDewobbleTransformChanged(int row, int state, int dMajorX, int dMajorY, int dMinorX, int dMinorY,
                                      int dRowX, int dRowY);
    void slotMaskPolySelected(TwMaskPoly* maskPoly);
    void slotEnableMasksChanged();
    // After the stack undid or redid: the view and every panel read the configuration again.
    void slotUndoRedo();
    void slotEnableLevelsChanged();
    void slotEyedropperMode(bool state);
    void slotEnableSharpenChanged();
    void slotEnableTransformChanged();
    void slotAllParamsCrop();
    void slotAllParamsLevels();
    void slotALlParamsSharpen();
    void slotAllParamsMasks();
    void slotAllParamsTransform();
    void setIndividualTransformMode(bool indTransMode);
    void setDewobbleMode(bool dewobbleMode, DewobbleType dewobbleType);
    void setHelperImages();
    void slotFocusDewobbleAnchorImage();
    void slotTimer();

private:
    enum Tool { CropTool = 0, LevelsTool, SharpenTool, MaskTool, TransformTool, ToolCount };
    void buildMenusAndToolBar(class QVBoxLayout* layout);
    void buildPanels();
    // The panel switch of a tool slot: titles, unchecks the others and shows the tool's panel, or
    // the overview when the tool was switched off.
    void switchPanel(Tool tool);
    void showPanel(QWidget* panel);
    void stepSelector(QSpinBox* box, int delta);
    int selectorValue(QSpinBox* box) const;
    // A cell's picture, or with fallback the placeholder of the current cell when it has none.
    TwImage* loadCell(int column, int row, int state, bool fallback, class TwProgress* progress);
    void relayout();
    enum class CopyDimension { Column, Row, State };
    void copyMask(TwMaskPoly* maskPoly, CopyDimension dimension);
    // What shows the crop reads it again: the view, the crop and transform panels, the warning.
    void refreshCrop();
    // Puts back the crop element as the window found it when the window gave an unset crop the
    // whole picture and nothing changed the crop since, unless the project was saved with it
    // meanwhile; run when the window finishes.
    void takeBackCropInitialisation();
    // The window gave an unset crop the whole picture, and the crop is still just that.
    bool cropOnlyInitialised() const;

    TwObjectProject* m_project;
    TwImage* m_currentImage = nullptr;
    TwImage* m_helperImage = nullptr;
    bool m_reloadPending = false;
    bool m_helperImagesPending = false;
    bool m_timerBusy = false;
    bool m_eyedropperActive = false;
    bool m_firstShow = false;
    bool m_zoomAtFit = false;
    // Set while Zoom Fit moves the zoom box, so that the move does not count as a choice.
    bool m_fitting = false;
    bool m_splitterRestored = false;
    bool m_shownOnce = false;
    QUndoStack* m_undoStack = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    QAction* m_toolActions[ToolCount] = {};
    QAction* m_zoomIn = nullptr;
    QAction* m_zoomOut = nullptr;
    QAction* m_zoomFit = nullptr;
    QAction* m_zoom100 = nullptr;
    QAction* m_showRulers = nullptr;
    QAction* m_displayNormal = nullptr;
    QAction* m_displayHighlights = nullptr;
    QSpinBox* m_columnBox = nullptr;
    QSpinBox* m_rowBox = nullptr;
    QSpinBox* m_stateBox = nullptr;
    QComboBox* m_zoomCombo = nullptr;
    QToolButton* m_displayModeButton = nullptr;
    QLabel* m_warningIcon = nullptr;
    QLabel* m_cropWarning = nullptr;
    QLabel* m_dewobbleWarning = nullptr;
    QLabel* m_loadWarning = nullptr;
    QPushButton* m_closeButton = nullptr;
    TwObjectImageViewer* m_viewer = nullptr;
    RulerWidget* m_horizontalRuler = nullptr;
    RulerWidget* m_verticalRuler = nullptr;
    AddGuideWidget* m_addGuide = nullptr;
    QSplitter* m_splitter = nullptr;
    QGroupBox* m_toolGroup = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    AllParams* m_allParams = nullptr;
    CropParams* m_cropParams = nullptr;
    LevelsParams* m_levelsParams = nullptr;
    SharpenParams* m_sharpenParams = nullptr;
    MaskParams* m_maskParams = nullptr;
    TransformParams* m_transformParams = nullptr;
    QTimer* m_timer = nullptr;
    int m_cellLoads = 0;
    int m_helperLoads = 0;
    // The crop element before the window initialised an unset crop (null when it did not), and
    // the element's text right after: the crop tools need a rectangle to edit, but a window
    // closed without a crop edit must leave the project as it was.
    QDomNode m_cropBeforeInitialisation;
    QString m_cropAsInitialised;
};

// The batch export's question: the window over the project, titled, run modally. True when the
// user closed it (every way of closing it accepts).
bool askImageProcessing(TwObjectProject* project, const QString& title);
