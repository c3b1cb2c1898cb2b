#include "spindora/core/widgets/TwMessageBox.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStyle>

#include <memory>

TwMessageBox::TwMessageBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    // Laid out like the toolkit's own message box, so that it looks like one.
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("qt_msgbox_label"));
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                     | Qt::LinksAccessibleByKeyboard);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_label->setOpenExternalLinks(true);
    m_label->setContentsMargins(2, 0, 0, 0);
    m_label->setIndent(9);

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("qt_msgboxex_icon_label"));
    m_icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QIcon information = style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this);
    if (!information.isNull()) {
        const int extent = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        m_icon->setPixmap(information.pixmap(extent, extent));
    }

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Horizontal, this);
    m_buttons->setObjectName(QStringLiteral("qt_msgbox_buttonbox"));
    m_buttons->setCenterButtons(style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this) != 0);
    connect(m_buttons, &QDialogButtonBox::clicked, this, &TwMessageBox::accept);

    m_check = new QCheckBox(tr("Do not warn again"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(m_label, 0, 1);
    grid->addWidget(m_buttons, 2, 0, 1, 2);
    grid->addWidget(m_check, 3, 1);
    grid->setSizeConstraint(QLayout::SetNoConstraint);
}

TwMessageBox::~TwMessageBox() = default;

void TwMessageBox::setText(const QString& text)
{
    m_label->setText(text);
}

void TwMessageBox::setKey(const QString& key)
{
    m_key = key;
}

QString TwMessageBox::keyForText(const QString& text)
{
    // Hexadecimal, not the raw digest: raw bytes make an unreadable setting name, and one that
    // ends at the first zero byte, so a digest starting with zero gave an empty key and the
    // message could never be suppressed.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString TwMessageBox::settingName(const QString& key)
{
    return QStringLiteral("ignoremessage/") + key;
}

void TwMessageBox::accept()
{
    if (!m_key.isEmpty() && m_check->isChecked())
        QSettings().setValue(settingName(m_key), true);
    QDialog::accept();
}

void TwMessageBox::showOnce(const QString& text, const QString& key)
{
    const QString effectiveKey = key.isEmpty() ? keyForText(text) : key;
    if (QSettings().value(settingName(effectiveKey), false).toBool())
        return;
    auto box = std::make_unique<TwMessageBox>();
    box->setText(text);
    box->setKey(effectiveKey);
    box->exec();
}
