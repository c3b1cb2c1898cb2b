// The skin editor's sound slots: add MP3 files (asked for, dropped on the tree), delete a sound,
// change one of its fields. Each change is an undo command (SkinSoundCommands.h).
#include "spindora/ui/skineditor/DialogSkin2.h"

#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/skin/SkinActions.h"
#include "spindora/ui/skineditor/SkinModel2.h"
#include "spindora/ui/skineditor/SkinSoundCommands.h"

#include <QFile>
#include <QFileInfo>
#include <QUndoStack>

void DialogSkin2::slotAddSound()
{
    const QStringList paths =
        TwPrompt::openFileNames(nullptr, tr("Add mp3 Sound"), m_lastPath, tr("MP3 Sound (*.mp3)"));
    slotAddMultipleSounds(paths);
}

void DialogSkin2::slotAddMultipleSounds(const QStringList& paths)
{
    const bool macro = paths.size() > 1;
    if (macro)
        m_undoStack->beginMacro(tr("Add Sounds"));
    for (const QString& path : paths)
        slotAddOneSound(path);
    if (macro)
        m_undoStack->endMacro();
    emit m_model->changed();
}

void DialogSkin2::slotAddOneSound(const QString& path)
{
    const QFileInfo info(path);
    m_lastPath = info.absolutePath();
    if (!info.isFile())
        return;
    // The player names sounds in 8-bit text: what Latin-1 cannot hold becomes "?".
    const QString id = QString::fromLatin1(info.baseName().toLatin1());
    auto* command = new CreateSoundUndoCommand(m_model, id);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        command->setData(file.readAll());
    command->setText(tr("Add Sound"));
    m_undoStack->push(command);
}

void DialogSkin2::slotDeleteSound(SkinSound* sound)
{
    if (!sound || !m_model->sounds().contains(sound))
        return;
    auto* command = new DeleteSoundUndoCommand(m_model, sound);
    command->setText(tr("Delete Sound"));
    m_undoStack->push(command);
    emit m_model->changed();
}

void DialogSkin2::slotModifySound(SkinSound* sound, SkinSound* newValues, SkinProperties::PropertiesElements property)
{
    if (!sound || !newValues) {
        delete newValues;
        return;
    }
    auto* command = new ModifySoundUndoCommand(m_model, sound, newValues, property);
    command->setText(tr("Modify Sound"));
    m_undoStack->push(command);
    emit m_model->changed();
}
