// A ruler beside the image view of the image-processing window: graduated in picture pixels
// counted from the centre of the crop rectangle, following the view's zoom and scrolling, marking
// the crop edges in the crop tools, and holding the user's guides. A double click on free ruler
// space inside the crop creates a guide (mirrored with Ctrl) and drags it at once; a press on a
// mark drags the guide; releasing it outside the crop range removes it; a double click on a mark
// edits it. Project guides live in "guide" nodes of the project's image processing; global guides
// in the settings key of the ruler. Every change is stored at once.
//
// The horizontal ruler (orientation 1) holds the vertical guides, the vertical ruler (2) the
// horizontal ones. A position p lies at the widget coordinate offset + zoom * (p - low).
// User-interface thread only; the ruler owns its guide records.
#pragma once

#include <QList>
#include <QRect>
#include <QWidget>

class TwObjectProject;
struct Guide;

class RulerWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int HorizontalRuler = 1;
    static constexpr int VerticalRuler = 2;

    RulerWidget(TwObjectProject* project, int orientation, QWidget* parent);
    ~RulerWidget() override;

    // Loads the project's guides of this ruler, then the global ones, announcing each.
    void loadGuides();
    // Writes a guide just appended to its storage.
    void storeGuide(Guide* guide);
    void saveGlobalGuides();
    int positionAt(int x, int y) const;
    // The settings key of this ruler's global guides.
    QString settingsKey() const;

    QList<Guide*>& guides() { return m_guides; }
    int orientation() const { return m_orientation; }
    int low() const { return m_low; }
    int high() const { return m_high; }
    int offset() const { return m_offset; }
    float zoom() const { return m_zoom; }
    bool cropMode() const { return m_cropMode; }
    int rangeStart() const { return m_rangeStart; }
    int rangeEnd() const { return m_rangeEnd; }
    bool isDragging() const { return m_dragging; }
    // Widget coordinate of a position.
    int coordinateOf(double position) const;

signals:
    void signalNewGuide(Guide*);
    void signalMoveGuide(QString, double);
    void signalDeleteGuide(QString);

public slots:
    void slotSetLimits(int low, int high, int offset = 0);
    void slotSetCrop(QRect cropRect);
    void slotSetCropMode(bool crop);
    void slotSetZoom(float zoom);

private slots:
    void slotGuideEdited(Guide* editedGuide);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int along(const QPoint& point) const;
    // The guide whose line (or mirrored line) is within the hit tolerance of p; mirror tells which.
    Guide* guideNear(int p, bool* mirror) const;
    void deriveRange();
    void writeProjectGuide(Guide* guide, bool create);
    void removeProjectGuide(const QString& id);

    TwObjectProject* m_project;
    int m_orientation;
    int m_low = 0;
    int m_high = 0;
    int m_offset = 0;
    int m_extent = 0;
    int m_rangeStart = 0;
    int m_rangeEnd = 0;
    QRect m_crop;
    bool m_cropMode = false;
    float m_zoom = 1.0f;
    QList<Guide*> m_guides;
    int m_pressPosition = 0;
    bool m_dragging = false;
    bool m_draggingMirror = false;
    Guide* m_draggedGuide = nullptr;
    int m_dragStartPosition = 0;
};
