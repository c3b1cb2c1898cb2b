// The skin editor's canvas: the skin drawn at the chosen zoom (100, 200 or 400 %) with its grid,
// margins, snap guides, selection frames and rubber band, where the user selects, moves, resizes
// and draws elements.
//
// The canvas never changes the skin for good. Selection changes go straight to the model; a drag
// moves or resizes the selected elements in the model as a preview (no changed(), no undo), and
// the release puts them back before it announces the edit by one signal, which the window turns
// into one undo command. Between presses the model therefore holds only committed states.
//
// Positions: a widget point becomes a skin point by dividing by the zoom, truncated. Grid
// snapping follows the skin model's rule (a remainder of half the grid or more rounds up,
// negative positions towards zero), so a typed and a dragged position agree; a grid below 1
// counts as 1. Locked elements, elements below a locked one, hidden ones and the root are never
// selected, dragged or given handles.
//
// Drops of files and tour nodes, and the in-place text editor, are announced the same way: the
// window makes elements, state pictures, sounds and markers, and text edits, by undo commands.
//
// GUI thread only. The canvas lives as long as its window; the model outlives every paint.
#pragma once

#include "spindora/ui/skineditor/EditorScrollArea.h"
#include "spindora/ui/skineditor/SkinProperties.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QMenu;
class QPainter;
class SkinElement;
class SkinElementText;
class SkinModel2;
class TextBoxEdit;

class SkinEditor2 : public QWidget {
    Q_OBJECT
public:
    // What a press on the canvas does; the values are those of the window's tool actions.
    enum ElementTool {
        SelectTool = 0,
        RectangleTool = 1,
        TextTool = 2,
        ContainerTool = 3,
        ImageTool = 4,
        ButtonTool = 5,
        SvgTool = 6,
        SwfTool = 7,
        ExternalTool = 8,
        HotspotTool = 9,
    };
    Q_ENUM(ElementTool)
    // Which state of buttons and SVG elements the canvas shows.
    enum DisplayState { Normal = 0, MouseOver = 1, Selected = 2 };
    Q_ENUM(DisplayState)
    // The part of the current element's border a press grabbed.
    enum ResizeHandle {
        NoHandle = -1,
        TopLeft = 0,
        Top = 1,
        TopRight = 2,
        Left = 3,
        Right = 4,
        BottomLeft = 5,
        Bottom = 6,
        BottomRight = 7,
    };
    Q_ENUM(ResizeHandle)
    // Which line of an element a snap guide runs along.
    enum GuideKind { LeftEdge = 0, CentreX = 1, RightEdge = 2, TopEdge = 3, CentreY = 4, BottomEdge = 5 };
    Q_ENUM(GuideKind)

    SkinEditor2(SkinModel2* model, QWidget* window);
    ~SkinEditor2() override;

    // The zoom factor (1, 2 or 4); the widget takes the canvas size times the factor.
    void setZoom(double factor);
    // The canvas size in skin pixels, without changing the skin.
    void setCanvasSize(int width, int height);
    // The editor window whose actions the canvas offers.
    QWidget* editorWindow() const { return m_editorWindow; }
    // The window's actions the context menu offers: cut, copy, lock and the align and distribute
    // entries (separators included).
    void setMenuActions(QAction* cut, QAction* copy, QAction* lock, const QList<QAction*>& align,
                        const QList<QAction*>& distribute);
    // The context menu for the present selection; null when nothing is selected. The caller owns it.
    QMenu* createContextMenu();

    // The skin point under a widget point.
    QPoint toSkin(const QPoint& widgetPoint) const;
    // The point rounded to the grid when grid snapping applies (snapToGrid, inverted by ctrl).
    QPoint gridSnapped(const QPoint& point, bool ctrl) const;
    // The point pulled to the nearest element edge or centre within 10 pixels, or to the canvas
    // centre, when guide snapping applies; fills guideLines and the centre-guide flags with every
    // line within 20 pixels.
    QPoint guideSnapped(const QPoint& point, bool ctrl);
    // A drag target: guide snapping, and grid snapping when no guide took it.
    QPoint dragSnapped(const QPoint& target, bool ctrl);
    // The element a press at the skin point hits; null for none (the root counts as none).
    SkinElement* elementAt(const QPoint& point) const;
    // Whether element (the current one) shows resize handles.
    bool hasHandles(const SkinElement* element) const;
    // The handle of element at the skin point; NoHandle inside or away from the border.
    static ResizeHandle handleAt(const SkinElement* element, const QPoint& point);

    ElementTool tool = SelectTool;
    int canvasWidth = 640;
    int canvasHeight = 480;
    double zoom = 1.0;
    int grid = 1;
    DisplayState displayState = Normal;
    bool snapToGrid = false;
    bool snapToGuides = false;

    // The gesture in progress (set by a press, cleared by the release).
    bool rubberBandActive = false;
    bool moving = false;
    bool resizing = false;
    QPoint pressPosition;
    QPoint lastMoveDelta;
    // dX, dY, dW, dH of the resize in progress.
    QRect resizeDelta;
    // In skin pixels, both corners inclusive; empty is (0, 0)-(-1, -1).
    QRect rubberBand = QRect(QPoint(0, 0), QPoint(-1, -1));
    ResizeHandle resizeHandle = NoHandle;
    SkinElement* pressSelectedElement = nullptr;
    QMap<SkinElement*, GuideKind> guideLines;
    // Each selected element's rectangle at the press of a resize, both corners inclusive.
    QMap<SkinElement*, QRect> pressRects;
    bool showHorizontalCentreGuide = false;
    bool showVerticalCentreGuide = false;

    // The open in-place text editor; null while none is open.
    QPointer<TextBoxEdit> textBoxEdit;
    // Opens the in-place editor over text element (the only selected element): its text, colours,
    // alignment and wrapping at the zoom. Each change of the text becomes one text edit of the
    // selected elements (signalModifySelectedElements), so that an editing session merges into
    // one undo step; losing the focus ends it, Escape also takes the text back.
    void openTextBoxEdit(SkinElementText* element);

signals:
    void signalCreateElement(SkinEditor2::ElementTool tool, int x, int y, int width, int height);
    void signalMoveSelectedElements(int dx, int dy);
    void signalDeleteSelectedElements();
    void signalResizeSelectedElements(int dx, int dy, int dw, int dh);
    void signalResetTool();
    void signalSelectionChanged();
    void signalAddMultipleSounds(const QStringList& files);
    void signalAddDragDropImage(SkinElement* target, const QImage& image, int x, int y);
    void signalAddDragDropSvgSwf(SkinElement* target, const QByteArray& data, int x, int y, bool svg);
    void signalAddDragDropMarker(SkinElement* target, const QString& nodeId, int x, int y);
    void signalModifySelectedElements(SkinElement* templateElement, SkinProperties::PropertiesElements property);

public slots:
    // Takes the skin's size and grid and repaints.
    void slotUpdateEditor();
    // The context menu at a widget point (the custom context-menu request).
    void showContextMenu(const QPoint& position);
    // The in-place editor's text changed: one text edit of the selected elements.
    void textBoxEditChanged();
    // The in-place editor lost the focus: it goes (deleted once its event has been handled).
    void closeTextBoxEdit();
    // Escape in the in-place editor: the text it began with goes back, then it closes.
    void cancelTextBoxEdit();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Drops (SkinEditor2Drops.cpp): files and tour nodes become elements, state pictures, sounds
    // or markers through the window; see SkinDropFiles.h for what is accepted and skipped.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void applySize();
    int effectiveGrid() const { return grid < 1 ? 1 : grid; }
    bool isSelectable(const SkinElement* element) const;
    // The top-level selected elements (no selected ancestor) moved by delta, without snapping.
    void moveSelectionBy(const QPoint& delta);
    // The step delta of a drag from the press to point: Shift constraint and snapping.
    QPoint dragDelta(const QPoint& point, Qt::KeyboardModifiers modifiers);
    void selectByRubberBand(bool ctrl);
    void resizeStep(const QPoint& point, Qt::KeyboardModifiers modifiers);
    void restorePressRects();
    void click(const QPoint& point, bool ctrl);
    void updateHoverCursor(const QPoint& point);

    void paintElement(QPainter& painter, SkinElement* element, const QPoint& offset, bool nested);
    void paintFrames(QPainter& painter, SkinElement* element);
    void paintContent(QPainter& painter, SkinElement* element, const QPoint& offset, bool nested);

    SkinModel2* m_model;
    QWidget* m_editorWindow;
    // The text the open in-place editor began with, and whether it has sent an edit since.
    QString m_textBoxOriginal;
    bool m_textBoxEdited = false;
    QPointer<QAction> m_cutAction;
    QPointer<QAction> m_copyAction;
    QPointer<QAction> m_lockAction;
    QList<QPointer<QAction>> m_alignActions;
    QList<QPointer<QAction>> m_distributeActions;
};
