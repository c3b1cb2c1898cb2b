// The drawn controls of the pages: the bitmap button of every page, the icon that can change now
// or 100 ms later (so short bursts become visible blinks), and the two direction pads of the Man
// page, whose picture shows the current motion and whose cells call the page's move and stop
// operations. All live on the user-interface thread.
#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>

class CPropPageRemote;

namespace vantormodular {

// One of our own pictures by its number (art/make_art.py); a null pixmap for an unknown number.
QPixmap VantorBitmap(int id);

}  // namespace vantormodular

// A push button painting one of four pictures: pressed ("selected"), else focused, else normal,
// the normal one replaced by the disabled one when the button is disabled. Any but the normal
// picture may be missing. A button within 2 pixels of the picture's size shows the picture
// unscaled from its top left corner; a larger difference stretches it over the whole button.
class CResizeBitmapButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit CResizeBitmapButton(QWidget* parent = nullptr);

    // Pictures by number; 0 for none.
    void LoadBitmaps(int normal, int selected = 0, int focus = 0, int disabled = 0);
    void SetBitmaps(const QPixmap& normal, const QPixmap& selected, const QPixmap& focus, const QPixmap& disabled);
    // The picture the button shows in its current state.
    const QPixmap& ChosenBitmap() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_normal, m_selected, m_focus, m_disabled;
};

// A static picture. ShowIcon(icon, true) shows it at once; ShowIcon(icon, false) shows it when the
// 100 ms refresh timer fires, and every further change restarts that timer, so the picture at its
// end is the last one set.
class CUserIcon : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 100;

    explicit CUserIcon(QWidget* parent = nullptr);

    // Returns the previous icon.
    QPixmap ShowIcon(const QPixmap& icon, bool immediate);
    const QPixmap& Icon() const { return m_icon; }
    // What the control shows now.
    const QPixmap& ShownIcon() const { return m_shown; }
    bool RefreshPending() const { return m_refresh.isActive(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void OnTimer();

    QPixmap m_icon;
    QPixmap m_shown;
    QTimer m_refresh;
};

// The state bits of the pads.
namespace vantormodular {
constexpr uint8_t kPadLeft = 2;
constexpr uint8_t kPadRight = 3;
constexpr uint8_t kPadHorizontalMask = 3;
constexpr uint8_t kPadUp = 8;
constexpr uint8_t kPadDown = 12;
constexpr uint8_t kPadVerticalMask = 12;
constexpr uint8_t kPadStopping = 16;
constexpr int kPadCell = 48;
}  // namespace vantormodular

// The common part of the pads: the owner, the state the owner sets, and the picture for it. The
// pads show their state picture straight away (no deferred refresh).
class CDirectionPad : public CUserIcon {
    Q_OBJECT

public:
    explicit CDirectionPad(QWidget* parent = nullptr);

    // Shows the picture for m_locked and m_state; the owner calls it after changing either.
    void UpdateImage();
    // The number of the picture for the current state.
    virtual int BitmapFor() const = 0;
    // A click at a point in the pad's own coordinates.
    virtual void OnLButtonDown(const QPoint& point) = 0;

    void OnLeftKey();
    void OnRightKey();
    void OnStopKey();

    CPropPageRemote* m_owner = nullptr;
    uint8_t m_state = 0;
    bool m_locked = false;

protected:
    void MoveLeftCell();
    void MoveRightCell();
    void MoveUpCell();
    void MoveDownCell();
};

// The turntable pad: left, stop and right cells of 48 pixels in a row.
class CTTButton : public CDirectionPad {
    Q_OBJECT

public:
    explicit CTTButton(QWidget* parent = nullptr);
    int BitmapFor() const override;
    void OnLButtonDown(const QPoint& point) override;
};

// The panorama pad: a 3 x 3 grid of 48-pixel cells, up, left, stop, right and down.
class CVRButton : public CDirectionPad {
    Q_OBJECT

public:
    explicit CVRButton(QWidget* parent = nullptr);
    int BitmapFor() const override;
    void OnLButtonDown(const QPoint& point) override;
    void OnUpKey();
    void OnDownKey();
};
