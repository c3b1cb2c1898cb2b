/*
 * Lets the user pick one of the assembly files found on disk and keeps the choice for the caller.
 * The constructor only builds the widgets; the first show fills the list, and accept copies the
 * selection into the result members, which are meant to be read after OK. Each list entry carries
 * two values: the text shown, which sets the sort order, and the file name as item data, which
 * serves to detect duplicates and to form the edition.
 */
#include "headapp/EditionSelectDlg.h"

#include "platform/folders.h"
#include "platform/stream.h"
#include "vantorsettings/VantorAssembly.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// File names compare without regard to the case of A to Z (and only of those).
QString FoldAscii(const QString& name)
{
    // Adding 32 turns 'A' (65) into 'a' (97). toLower() would also fold letters such as Ä and so
    // merge file names that count as different here.
    QString folded = name;
    for (QChar& c : folded) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return folded;
}

}  // namespace

CEditionSelectDlg::CEditionSelectDlg(QWidget* parent, QStringList folders) : QDialog(parent), m_folders(std::move(folders))
{
    setWindowTitle(tr("Devicetype"));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);

    auto* header = new QLabel(this);
    header->setObjectName(QStringLiteral("header"));
    header->setPixmap(QPixmap(QStringLiteral(":/vantormodular/bitmaps/135.png")));
    auto* prompt = new QLabel(tr("Please select your connected type of device below:"), this);
    prompt->setWordWrap(true);
    m_devices = new QComboBox(this);
    m_devices->setObjectName(QStringLiteral("devices"));
    m_nothingFound = new QLabel(this);
    m_nothingFound->setObjectName(QStringLiteral("nothingFound"));
    m_nothingFound->setWordWrap(true);
    // Lets the user copy the folder paths out of the message.
    m_nothingFound->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_nothingFound->hide();
    m_doNotAsk = new QCheckBox(tr("Do not ask again"), this);
    m_doNotAsk->setObjectName(QStringLiteral("doNotAskAgain"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addWidget(prompt);
    layout->addWidget(m_devices);
    layout->addWidget(m_nothingFound);
    layout->addWidget(m_doNotAsk);
    layout->addWidget(buttons);
}

void CEditionSelectDlg::showEvent(QShowEvent* event)
{
    // AddAssemblyFiles is virtual, and a call from the constructor would not reach an override;
    // filling on the first show does. The flag keeps a later show from resetting the user's
    // selection. Until the first show the list is empty.
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CEditionSelectDlg::OnInitDialog()
{
    m_initialised = true;
    QStringList folders = m_folders;
    // The order matters: AddAssemblyFiles skips a name already listed, so an earlier folder hides
    // the same name in a later one.
    if (folders.isEmpty()) {
        const std::string documents = platform::DocumentsFolder(true);
        folders << QString::fromStdString(platform::ProgramFolder())
                << QString::fromStdString(platform::HeadSoftwareFolder(documents))
                << QString::fromStdString(platform::SystemFolder());
    }
    QStringList searched;
    for (const QString& folder : folders) {
        // QDir takes an empty path as the working directory, which would list files from an
        // unrelated place.
        if (folder.isEmpty())
            continue;
        AddAssemblyFiles(folder);
        searched << QDir::toNativeSeparators(folder);
    }
    // A combo box selects the first item put into it and keeps that item current when others are
    // inserted above it. Setting the index again selects the top entry of the sorted list.
    m_devices->setCurrentIndex(m_devices->count() > 0 ? 0 : -1);
    // An empty list says where it looked, so that the user knows where an assembly belongs.
    if (m_devices->count() == 0) {
        m_nothingFound->setText(tr("No assembly description (*.asm) was found in these folders:\n%1")
                                    .arg(searched.join(QLatin1Char('\n'))));
        m_nothingFound->show();
        // OK stays enabled; with no current item, accept then reports that there is no edition.
        m_devices->setEnabled(false);
        m_doNotAsk->setEnabled(false);
    }
}

void CEditionSelectDlg::AddAssemblyFiles(const QString& folder)
{
    // Hidden files are included. The name order also decides which of two files in one folder is
    // kept when their names differ only in case.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString fileName = entry.fileName();
        if (fileName.size() < 4 || FoldAscii(fileName.right(4)) != QLatin1String(".asm"))
            continue;
        bool listed = false;
        // Compares file names, not the texts shown, so two files whose assemblies have the same
        // name both appear.
        for (int i = 0; i < m_devices->count() && !listed; ++i)
            listed = FoldAscii(m_devices->itemData(i).toString()) == FoldAscii(fileName);
        if (listed)
            continue;
        // A file that cannot be opened is not entered, so the same name in a later folder can
        // still be listed.
        DynStream* stream = dyn_fopen(QFile::encodeName(entry.filePath()).constData(), "r");
        if (!stream)
            continue;
        CVantorAssembly assembly;
        assembly.Load(stream);  // a file without a readable name is listed under its file name
        dyn_fclose(stream);
        const QString shown = assembly.name.empty() ? fileName : QString::fromStdString(assembly.name);
        // Sorted by the text shown, as a sorted drop-down list keeps it.
        int at = 0;
        // Using <= puts a new entry behind equal ones: with "Alpha" and "beta" listed, "Beta" goes
        // to index 2.
        while (at < m_devices->count() && QString::compare(m_devices->itemText(at), shown, Qt::CaseInsensitive) <= 0)
            ++at;
        m_devices->insertItem(at, shown, fileName);
    }
}

QStringList CEditionSelectDlg::DisplayedNames() const
{
    QStringList names;
    for (int i = 0; i < m_devices->count(); ++i)
        names << m_devices->itemText(i);
    return names;
}

// Index i here and index i of DisplayedNames belong to the same entry, as both walk the list in
// order.
QStringList CEditionSelectDlg::FileNames() const
{
    QStringList names;
    for (int i = 0; i < m_devices->count(); ++i)
        names << m_devices->itemData(i).toString();
    return names;
}

void CEditionSelectDlg::accept()
{
    // The results are stored before QDialog::accept ends the dialog and emits its signals, so
    // handlers already see them. Cancel does not pass through here and leaves the members as they
    // were.
    m_bDoNotAskAgain = m_doNotAsk->isChecked();
    m_hasEdition = false;
    m_edition.clear();
    if (m_devices->currentIndex() >= 0) {
        const QString fileName = m_devices->currentData().toString();
        // Every listed name ends in the four characters of the extension, in whatever case:
        // "Table.ASM" gives "Table". A file named just ".asm" gives an empty edition with
        // m_hasEdition set.
        m_edition = fileName.left(fileName.size() - 4).toUtf8();
        m_hasEdition = true;
    }
    QDialog::accept();
}
