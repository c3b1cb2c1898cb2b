#include "spindora/core/widgets/TwTagsWidget.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

constexpr int kIconSize = 12;

// The remove icon; a plain cross when the picture is not among the resources.
QImage removeIcon()
{
    QImage picture(QStringLiteral(":/images/actions/remove.png"));
    if (!picture.isNull())
        return picture.scaled(kIconSize, kIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32);
    QImage cross(kIconSize, kIconSize, QImage::Format_ARGB32);
    cross.fill(Qt::transparent);
    QPainter painter(&cross);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(96, 96, 96), 2));
    painter.drawLine(QPointF(3, 3), QPointF(kIconSize - 3, kIconSize - 3));
    painter.drawLine(QPointF(kIconSize - 3, 3), QPointF(3, kIconSize - 3));
    return cross;
}

} // namespace

TwTagLabel::TwTagLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
    , m_icon(removeIcon())
{
    m_height = QComboBox().sizeHint().height();
    const int radius = int(m_height * 0.25);
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text);
    m_textHeight = metrics.height();
    m_width = m_icon.width() + textWidth + 2 * radius + 2;
    m_iconX = textWidth + radius + 3;
    setFixedWidth(m_width + 1);
    setFixedHeight(m_height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMouseTracking(true);
}

TwTagLabel::~TwTagLabel() = default;

void TwTagLabel::mousePressEvent(QMouseEvent* event)
{
    if (overIcon(event->pos().x()))
        emit tagRemoved(text());
}

void TwTagLabel::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(overIcon(event->pos().x()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TwTagLabel::paintEvent(QPaintEvent*)
{
    const int radius = int(m_height * 0.25);
    const QPalette colours = QApplication::style()->standardPalette();
    QPainter painter(this);
    painter.setPen(colours.color(QPalette::Dark));
    painter.setBrush(colours.brush(QPalette::Midlight));
    painter.drawRoundedRect(QRect(0, 0, m_width, m_height - 1), radius, radius);
    painter.setPen(colours.color(QPalette::Text));
    painter.drawText(QPoint(radius, m_textHeight + 1), text());
    painter.drawImage(m_iconX, (m_height - m_icon.height()) / 2, m_icon);
}

TwTagsWidget::TwTagsWidget(QWidget* parent)
    : QWidget(parent)
    , m_combo(new QComboBox(this))
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_combo->setEditable(true);
    // New tags reach the list through tagAdded, which knows whether they are allowed.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_layout->addWidget(m_combo);
    connect(m_combo, &QComboBox::textActivated, this, &TwTagsWidget::tagSelected);
    // Return on a text the list does not hold activates nothing; take it here. A listed text
    // arrives twice, and the second arrival finds the line already cleared.
    QLineEdit* line = m_combo->lineEdit();
    connect(line, &QLineEdit::returnPressed, this, [this, line] { tagSelected(line->text()); });
}

TwTagsWidget::~TwTagsWidget() = default;

void TwTagsWidget::tagAdded(const QString& tag)
{
    if (tag.isEmpty() || m_tags.contains(tag, Qt::CaseSensitive))
        return;
    const bool listed = m_combo->findText(tag, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
    if (!listed && !allowNewTags)
        return;
    if (!listed) {
        // The first item of an empty box becomes current and would replace the typed line.
        const QString typed = m_combo->currentText();
        m_combo->addItem(tag);
        m_combo->setEditText(typed);
    }
    auto* label = new TwTagLabel(tag, this);
    connect(label, &TwTagLabel::tagRemoved, this, &TwTagsWidget::tagRemoved);
    m_labels.push_back(label);
    m_tags.append(tag);
    emit tagsChanged(m_tags);
    m_layout->removeWidget(m_combo);
    m_layout->addWidget(label);
    m_layout->addWidget(m_combo);
    updateGeometry();
    emit doResize();
}

void TwTagsWidget::tagSelected(const QString& tag)
{
    m_combo->clearEditText();
    tagAdded(tag);
}

void TwTagsWidget::tagRemoved(const QString& tag)
{
    const auto found = std::find_if(m_labels.begin(), m_labels.end(),
                                    [&tag](const TwTagLabel* label) { return label->text() == tag; });
    if (found == m_labels.end())
        return;
    const auto index = int(found - m_labels.begin());
    discardLabel(*found);
    m_labels.erase(found);
    m_tags.removeAt(index);
    emit tagsChanged(m_tags);
    updateGeometry();
    emit doResize();
}

void TwTagsWidget::setTags(const QStringList& list)
{
    for (TwTagLabel* label : m_labels)
        discardLabel(label);
    m_labels.clear();
    m_tags.clear();
    for (const QString& tag : list)
        tagAdded(tag);
    m_combo->clearEditText();
}

QString TwTagsWidget::tagsText() const
{
    return m_tags.join(QLatin1Char('|'));
}

void TwTagsWidget::discardLabel(TwTagLabel* label)
{
    m_layout->removeWidget(label);
    label->hide();
    label->disconnect(this);
    label->deleteLater();
}
