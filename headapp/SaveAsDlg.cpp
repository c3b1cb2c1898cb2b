/*
 * Asks for a profile name and hands it back through m_name. The caller puts a starting name there,
 * showEvent copies it into the field at each showing, and accept writes the field back once
 * RefusalOf finds nothing wrong with it. A refused name or Cancel therefore leaves m_name as it
 * was.
 */
#include "headapp/SaveAsDlg.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

CSaveAs::CSaveAs(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Save as..."));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("name"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSaveAs::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSaveAs::reject);
    // textEdited reports typing but not setText, so filling the field in showEvent doesn't reach
    // OnNameChange; showEvent sets the OK button itself.
    connect(m_edit, &QLineEdit::textEdited, this, &CSaveAs::OnNameChange);
}

QString CSaveAs::RefusalOf(const QString& name)
{
    if (name.isEmpty())
        return tr("Please enter a name for the profile.");
    // ".." is refused anywhere in the name, so "a..b" fails while "a.b" passes.
    if (name.contains(QLatin1Char('/')) || name.contains(QStringLiteral("..")))
        return tr("A profile name must not contain \"/\" or \"..\".");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            return tr("A profile name must not contain control characters.");
    }
    return QString();
}

void CSaveAs::showEvent(QShowEvent* event)
{
    // Every showing starts from m_name: after No to the overwrite question the dialog runs again
    // with the name typed last.
    m_edit->setText(m_name);
    m_ok->setEnabled(true);
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CSaveAs::OnInitDialog()
{
    // Set once, so later showings keep the place the user moved the dialog to. The size is settled
    // before centring, because the frame is centred by its current width and height.
    m_initialised = true;
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void CSaveAs::OnNameChange()
{
    m_ok->setEnabled(!m_edit->text().isEmpty());
}

void CSaveAs::accept()
{
    const QString name = m_edit->text();
    const QString refusal = RefusalOf(name);
    if (!refusal.isEmpty()) {
        if (m_showRefusal)
            m_showRefusal(refusal);
        else
            QMessageBox::warning(this, windowTitle(), refusal);
        m_edit->setFocus();
        return;  // the dialog stays open
    }
    m_name = name;
    QDialog::accept();
}
