#include "spindora/ui/skineditor/CollapseHeader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTransform>

static void initHeaderResources()
{
    Q_INIT_RESOURCE(skinproperties);
}

CollapseHeader::CollapseHeader(const QString& title, QWidget* content, QWidget* parent)
    : QFrame(parent)
    , m_content(content)
    , m_title(title)
{
    initHeaderResources();
    m_closedImage = QImage(QStringLiteral(":/images/triangle.png"));
    m_openImage = m_closedImage.transformed(QTransform().rotate(90), Qt::SmoothTransformation);
    setFixedHeight(25);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setLineWidth(1);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::lightGray);
    setPalette(palette);
    setAccessibleName(title);
    updateFrame();
}

void CollapseHeader::updateFrame()
{
    setFrameStyle(QFrame::Panel | (m_solo && !m_open ? QFrame::Plain : QFrame::Raised));
}

void CollapseHeader::setOpen(bool open, bool applyToContent)
{
    m_open = open;
    if (applyToContent && m_content)
        m_content->setVisible(open && !isHidden());
    updateFrame();
}

void CollapseHeader::setSoloMode(bool solo)
{
    m_solo = solo;
    updateFrame();
}

void CollapseHeader::setVisible(bool visible)
{
    QFrame::setVisible(visible);
    if (m_content)
        m_content->setVisible(visible && m_open);
}

void CollapseHeader::mousePressEvent(QMouseEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & Qt::ControlModifier) {
        emit toggleAllOpen(!m_open);
        return;
    }
    if (modifiers & Qt::AltModifier) {
        m_solo = !m_solo;
        emit toggleSoloMode(m_solo);
        m_open = m_solo ? true : !m_open;
    } else {
        m_open = !m_open;
    }
    if (m_content)
        m_content->setVisible(m_open);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    emit toggled(m_open);
}

void CollapseHeader::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    updateFrame();
}

void CollapseHeader::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    updateFrame();
}

void CollapseHeader::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QImage& image = m_open ? m_openImage : m_closedImage;
    painter.drawImage(QRect(5, (height() - image.height()) / 2, 12, 12), image);
    painter.setPen(Qt::black);
    painter.drawText(QRect(25, (height() - 15) / 2, 200, 15), Qt::AlignLeft | Qt::AlignVCenter, m_title);
}
