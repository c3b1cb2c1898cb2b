// The skin editor's canvas: the skin drawn at the chosen zoom, where the user selects, moves,
// resizes and draws elements. It never changes the skin itself: every edit leaves it as one of
// its signals, which the window turns into an undo command.
//
// So far the canvas shows the skin's area and the frames of its elements and reports clicks
// outside the skin; selecting, dragging and drawing join it with the canvas interaction. The
// signals below are those the window already listens to.
//
// GUI thread only.
#pragma once

#include "spindora/ui/skineditor/SkinProperties.h"

#include <QByteArray>
#include <QImage>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QWidget>

class SkinElement;
class SkinModel2;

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

    SkinEditor2(SkinModel2* model, QWidget* window);

    // The zoom factor (1, 2 or 4); the widget takes the canvas size times the factor.
    void setZoom(double factor);
    // The canvas size in skin pixels, without changing the skin.
    void setCanvasSize(int width, int height);
    // The editor window whose actions the canvas offers.
    QWidget* editorWindow() const { return m_editorWindow; }

    ElementTool tool = SelectTool;
    int canvasWidth = 640;
    int canvasHeight = 480;
    double zoom = 1.0;
    int grid = 1;
    DisplayState displayState = Normal;
    bool snapToGrid = false;
    bool snapToGuides = false;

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applySize();

    SkinModel2* m_model;
    QWidget* m_editorWindow;
};

// The scroll area around the canvas. A click beside the canvas deselects.
class EditorScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit EditorScrollArea(QWidget* parent = nullptr);

signals:
    void signalCanvasClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
