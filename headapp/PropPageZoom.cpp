/*
 * Lists lens files, loads the chosen one into the settings and sets the zoom drive's zero and
 * limits from it. The first showing fills the list and reloads the stored lens through SelectLens
 * without moving anything. A choice by the user goes through OnLensSelChange, which calls
 * SelectLens and then drives the zoom, so the move already uses the range of the new lens.
 * m_config, m_enclosure and m_lensFolder have to be set from outside before that.
 */
#include "headapp/PropPageZoom.h"

#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixEnclosure.h"
#include "headapp/NumberText.h"
#include "headapp/OwnerDrawnControls.h"
#include "headapp/VantorStrings.h"
#include "platform/stream.h"
#include "vantorsettings/VantorConfig.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace vantormodular;

CPropPageZoom::CPropPageZoom(QWidget* parent) : CVantorPage(tr("Z"), parent)
{
    auto* header = new QLabel(this);
    header->setPixmap(VantorBitmap(135));
    m_lenses = new QComboBox(this);
    m_lenses->setObjectName(QStringLiteral("lenses"));
    m_infoEdit = new QPlainTextEdit(this);
    m_infoEdit->setObjectName(QStringLiteral("lensInfo"));
    m_infoEdit->setReadOnly(true);
    auto* form = new QFormLayout;
    form->addRow(tr("Lens:"), m_lenses);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addLayout(form);
    layout->addWidget(m_infoEdit, 1);
    // activated is raised by the user's choice and not by setCurrentIndex, so restoring the stored
    // lens in showEvent does not start the drive.
    connect(m_lenses, QOverload<int>::of(&QComboBox::activated), this, [this] { OnLensSelChange(); });
}

void CPropPageZoom::FillLensList()
{
    // While this is set, OnLensSelChange returns at once, so a refill cannot load a lens.
    m_filling = true;
    m_lenses->clear();
    const QString extension = VantorString(231);
    const QDir folder(m_lensFolder);
    if (!m_lensFolder.isEmpty() && folder.exists()) {
        const QStringList files = folder.entryList({QStringLiteral("*.") + extension}, QDir::Files, QDir::Name);
        // Cuts the extension and its dot: "wide.lns" has 8 characters, less 3 and 1 leaves "wide".
        // Other dots in the name stay, and SelectLens adds the extension again.
        for (const QString& file : files)
            m_lenses->addItem(file.left(file.size() - extension.size() - 1));
    }
    // Adding to an empty combo box selects its first entry; -1 takes that back, so no lens appears
    // chosen that was not loaded.
    m_lenses->setCurrentIndex(-1);
    m_filling = false;
}

void CPropPageZoom::showEvent(QShowEvent* event)
{
    // Asked before the base class handles the event, so that the answer concerns earlier showings.
    const bool first = !WasShown();
    CVantorPage::showEvent(event);
    if (!first)
        return;
    // The first showing stands for the dialog's initialisation.
    FillLensList();
    if (m_config && !m_config->lensName.empty()) {
        // A stored name whose file is no longer in the folder gives -1: the list stays without a
        // selection and the settings keep the name.
        const int index = m_lenses->findText(QString::fromStdString(m_config->lensName), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) {
            m_lenses->setCurrentIndex(index);
            SelectLens(m_lenses->itemText(index));
        }
    }
}

void CPropPageZoom::SelectLens(const QString& name)
{
    if (!m_config)
        return;
    CVantorConfig& config = *m_config;
    const QString path = m_lensFolder + QLatin1Char('/') + name + QLatin1Char('.') + VantorString(231);
    bool loaded = false;
    // A name with a slash would lead out of the lens folder. It is not opened and ends in the same
    // error as an unreadable file.
    if (!name.contains(QLatin1Char('/'))) {
        if (DynStream* stream = dyn_fopen(QFile::encodeName(path).constData(), "rb")) {
            loaded = config.LoadLens(stream);
            dyn_fclose(stream);
        }
    }
    if (loaded) {
        config.lensName = name.toStdString();
    } else {
        const QString text = VantorString(220);
        if (m_showError)
            m_showError(text);
        else
            QMessageBox::critical(isVisible() ? this : nullptr, QStringLiteral("VANTORmodular"), text);
    }
    QString info;
    if (!config.lensText1.empty())
        info += QString::fromStdString(config.lensText1) + QStringLiteral("\r\n");
    if (!config.lensText2.empty())
        info += QString::fromStdString(config.lensText2) + QStringLiteral("\r\n");
    const auto& lens = config.zoomDrive;
    for (unsigned long i = 0; i < lens.GetMarkerCnt(); ++i) {
        const CVantorLens::Marker* marker = lens.GetMarker(i);
        info += FormatText("f=%.02fmm\t@%.02f°", marker->focalLength, marker->driveAngle) + QStringLiteral("\r\n");
    }
    // InfoText gives the text with CR LF line ends, the edit field a copy with plain line feeds.
    m_info = info;
    m_infoEdit->setPlainText(QString(info).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

void CPropPageZoom::OnLensSelChange()
{
    if (m_filling || m_lenses->currentIndex() < 0)
        return;
    SelectLens(m_lenses->currentText());
    if (!m_config || !m_enclosure)
        return;
    CTrelixDeviceDrive* drive = DriveAt(m_enclosure, m_config->assembly.busIdZoom);
    if (!drive)
        return;
    if (drive->GetStatusBusy())
        return;  // the lens is stored; a running drive is not referenced
    const auto& lens = m_config->zoomDrive;
    drive->SetupAccelerationTime(0.1);
    // The limits count from the old zero and could stop the way back to the end stop, so they are
    // lifted before the move and set again after the new zero.
    drive->ClearConstraint(CONSTRAINT_ENDLESS);
    drive->ClearConstraint(CONSTRAINT_LOWER_LIMIT);
    drive->ClearConstraint(CONSTRAINT_UPPER_LIMIT);
    // Back by the whole range against the lens's end stop; that position becomes the zero.
    drive->Go(-lens.GetDriveAngleMax(), 1.0);
    drive->SetZeroPoint(true);
    // Read from the settings after SelectLens. If the file could not be loaded, these are still
    // the limits of the lens stored before.
    const double lower = lens.GetDriveAngleMin(), upper = lens.GetDriveAngleMax();
    drive->SetConstraint(CONSTRAINT_LOWER_LIMIT, &lower, sizeof lower);
    drive->SetConstraint(CONSTRAINT_UPPER_LIMIT, &upper, sizeof upper);
}
