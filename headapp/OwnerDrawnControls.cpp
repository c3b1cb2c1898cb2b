/*
 * Paints the bitmap controls and turns clicks and key commands on the direction pads into motion
 * calls on the owning page. Clicks and keys meet in the same cell methods, which check owner, lock
 * and current motion before calling the page. The pads never change m_state or m_locked
 * themselves: these are set from outside, and UpdateImage must follow, which picks the number with
 * BitmapFor and paints through ShowIcon.
 */
#include "headapp/OwnerDrawnControls.h"

#include "headapp/PropPageRemote.h"

#include <QPainter>
#include <cstdlib>

using namespace vantormodular;

namespace vantormodular {

QPixmap VantorBitmap(int id)
{
    if (id <= 0)
        return QPixmap();
    return QPixmap(QStringLiteral(":/vantormodular/bitmaps/%1.png").arg(id));
}

}  // namespace vantormodular

CResizeBitmapButton::CResizeBitmapButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void CResizeBitmapButton::LoadBitmaps(int normal, int selected, int focus, int disabled)
{
    SetBitmaps(VantorBitmap(normal), VantorBitmap(selected), VantorBitmap(focus), VantorBitmap(disabled));
}

void CResizeBitmapButton::SetBitmaps(const QPixmap& normal, const QPixmap& selected, const QPixmap& focus,
                                     const QPixmap& disabled)
{
    m_normal = normal;
    m_selected = selected;
    m_focus = focus;
    m_disabled = disabled;
    // The size hint comes from the normal picture, so the layout has to ask for it again.
    updateGeometry();
    update();
}

const QPixmap& CResizeBitmapButton::ChosenBitmap() const
{
    // The order is the priority, and a missing picture falls through to the next test. The result
    // refers to a member, so a later SetBitmaps changes what it shows.
    if (isDown() && !m_selected.isNull())
        return m_selected;
    if (hasFocus() && !m_focus.isNull())
        return m_focus;
    if (!isEnabled() && !m_disabled.isNull())
        return m_disabled;
    return m_normal;
}

QSize CResizeBitmapButton::sizeHint() const
{
    return m_normal.isNull() ? QSize(48, 24) : m_normal.size();
}

void CResizeBitmapButton::paintEvent(QPaintEvent*)
{
    const QPixmap& bitmap = ChosenBitmap();
    if (bitmap.isNull())
        return;
    QPainter painter(this);
    const int w = width(), h = height();
    // For a picture 100 pixels wide, a button of 102 draws it unscaled and leaves two columns
    // bare, one of 98 cuts two off, and one of 103 stretches it.
    if (std::abs(w - bitmap.width()) > 2 || std::abs(h - bitmap.height()) > 2)
        painter.drawPixmap(rect(), bitmap);
    else
        painter.drawPixmap(QPoint(0, 0), bitmap, QRect(0, 0, w, h));
}

CUserIcon::CUserIcon(QWidget* parent) : QWidget(parent)
{
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &CUserIcon::OnTimer);
}

QPixmap CUserIcon::ShowIcon(const QPixmap& icon, bool immediate)
{
    const QPixmap previous = m_icon;
    // Setting the icon that is already set does not restart the timer, so repeating it cannot put
    // off a pending refresh.
    if (icon.cacheKey() == m_icon.cacheKey())
        return previous;
    m_icon = icon;
    if (!immediate) {
        m_refresh.start();  // restarts a running timer
        return previous;
    }
    // repaint draws before ShowIcon returns, where update would wait for the event loop. A timer
    // still running from an earlier deferred change later copies this same m_icon.
    m_shown = m_icon;
    repaint();
    return previous;
}

void CUserIcon::OnTimer()
{
    m_refresh.stop();
    m_shown = m_icon;
    update();
}

QSize CUserIcon::sizeHint() const
{
    // Uses the icon last set, even while a deferred one is not yet on screen.
    return m_icon.isNull() ? QSize(16, 16) : m_icon.size();
}

void CUserIcon::paintEvent(QPaintEvent*)
{
    if (m_shown.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, 0), m_shown);
}

CDirectionPad::CDirectionPad(QWidget* parent) : CUserIcon(parent) {}

void CDirectionPad::UpdateImage()
{
    ShowIcon(VantorBitmap(BitmapFor()), true);
    updateGeometry();
}

// A move is not repeated in the direction the pad already shows, and stop is offered only while
// something moves.
void CDirectionPad::MoveLeftCell()
{
    // Left (2) and right (3) share a bit, so the whole masked value is compared. State 14 is down
    // (12) plus left (2): 14 & 3 is 2, so left is refused while right goes through.
    if (m_owner && !m_locked && (m_state & kPadHorizontalMask) != kPadLeft)
        m_owner->MoveLeft(0);
}

void CDirectionPad::MoveRightCell()
{
    if (m_owner && !m_locked && (m_state & kPadHorizontalMask) != kPadRight)
        m_owner->MoveRight(0);
}

void CDirectionPad::MoveUpCell()
{
    // Up (8) and down (12) share a bit as well. State 11 is up plus right: 11 & 12 is 8, so up is
    // refused and down goes through.
    if (m_owner && !m_locked && (m_state & kPadVerticalMask) != kPadUp)
        m_owner->MoveUp(0);
}

void CDirectionPad::MoveDownCell()
{
    if (m_owner && !m_locked && (m_state & kPadVerticalMask) != kPadDown)
        m_owner->MoveDown(0);
}

void CDirectionPad::OnLeftKey()
{
    MoveLeftCell();
}

void CDirectionPad::OnRightKey()
{
    MoveRightCell();
}

void CDirectionPad::OnStopKey()
{
    // kPadStopping also counts as nonzero, so stop can be sent again while the motion is ending.
    if (m_owner && !m_locked && m_state != 0)
        m_owner->StopAll();
}

CTTButton::CTTButton(QWidget* parent) : CDirectionPad(parent)
{
    // Called from the concrete class because BitmapFor is still pure virtual while CDirectionPad
    // is being constructed.
    UpdateImage();
}

int CTTButton::BitmapFor() const
{
    // The lock comes first, so a locked pad shows its lock picture whatever the motion.
    if (m_locked)
        return 444;
    switch (m_state) {
    case kPadLeft: return 442;
    case kPadRight: return 443;
    case kPadStopping: return 441;
    default: return 440;
    }
}

void CTTButton::OnLButtonDown(const QPoint& point)
{
    // Division cuts toward zero, so without the test x = -10 would count as cell 0. Inside the
    // pad, x = 100 gives 100 / 48 = 2, the right cell.
    if (point.y() < 0 || point.y() >= kPadCell || point.x() < 0)
        return;
    switch (point.x() / kPadCell) {
    case 0: MoveLeftCell(); break;
    case 1: OnStopKey(); break;
    case 2: MoveRightCell(); break;
    default: break;
    }
}

CVRButton::CVRButton(QWidget* parent) : CDirectionPad(parent)
{
    UpdateImage();
}

int CVRButton::BitmapFor() const
{
    if (m_locked)
        return 470;
    // The two axes add up: 10 is up and left (8 + 2), 11 up and right, 14 down and left (12 + 2),
    // 15 down and right. A value without its own case shows the default picture.
    switch (m_state) {
    case 2: return 463;
    case 3: return 466;
    case 8: return 469;
    case 10: return 465;
    case 11: return 468;
    case 12: return 462;
    case 14: return 464;
    case 15: return 467;
    case kPadStopping: return 461;
    default: return 460;
    }
}

void CVRButton::OnLButtonDown(const QPoint& point)
{
    if (point.x() < 0 || point.y() < 0)
        return;
    // The point (60, 110) gives column 1 and row 2, the down cell. Corner cells and points beyond
    // the grid match no branch and do nothing.
    const int column = point.x() / kPadCell, row = point.y() / kPadCell;
    if (row == 1 && column == 0)
        MoveLeftCell();
    else if (row == 1 && column == 2)
        MoveRightCell();
    else if (row == 0 && column == 1)
        MoveUpCell();
    else if (row == 2 && column == 1)
        MoveDownCell();
    else if (row == 1 && column == 1)
        OnStopKey();
}

void CVRButton::OnUpKey()
{
    MoveUpCell();
}

void CVRButton::OnDownKey()
{
    MoveDownCell();
}
