// The undo commands of the skin's sounds: add one from MP3 bytes, delete one, change one field.
// They follow the editor's command rules (SkinElementCommands.h): a sound out of the skin belongs
// to the command that took it out (or never put it in) and is freed with that command; a sound
// in the skin's list belongs to the skin.
//
// GUI thread only.
#pragma once

#include "spindora/ui/skineditor/SkinProperties.h"

#include <QByteArray>
#include <QString>
#include <QUndoCommand>

class SkinModel2;
class SkinSound;

// Appends a new sound with the id and the bytes (kept as read), level 1, frame 0 and loop 1 (as
// a sound read from a file without a loop setting). Undo takes it out and clears the model's
// current sound when it pointed at it.
class CreateSoundUndoCommand : public QUndoCommand {
public:
    CreateSoundUndoCommand(SkinModel2* model, const QString& id, QUndoCommand* parentCommand = nullptr);
    ~CreateSoundUndoCommand() override;
    void setData(const QByteArray& data) { m_data = data; }
    void redo() override;
    void undo() override;

    SkinSound* sound() const { return m_sound; }

private:
    SkinModel2* m_model;
    SkinSound* m_sound = nullptr;
    QString m_id;
    QByteArray m_data;
    bool m_owned = false;
};

// Takes the sound out of the list at the index it had when the command was built; undo puts it
// back there.
class DeleteSoundUndoCommand : public QUndoCommand {
public:
    DeleteSoundUndoCommand(SkinModel2* model, SkinSound* sound, QUndoCommand* parentCommand = nullptr);
    ~DeleteSoundUndoCommand() override;
    void redo() override;
    void undo() override;

private:
    SkinModel2* m_model;
    SkinSound* m_sound;
    int m_index;
    bool m_owned = false;
};

// Gives the sound the fields of newValues (one of them changed, named by property); undo gives
// back the fields it had before the first redo. The command owns newValues. Consecutive changes
// of the same field of the same sound merge into one step.
class ModifySoundUndoCommand : public QUndoCommand {
public:
    ModifySoundUndoCommand(SkinModel2* model, SkinSound* sound, SkinSound* newValues,
                           SkinProperties::PropertiesElements property, QUndoCommand* parentCommand = nullptr);
    ~ModifySoundUndoCommand() override;
    void redo() override;
    void undo() override;
    int id() const override { return int(m_property); }
    bool mergeWith(const QUndoCommand* other) override;

private:
    static void copyFields(SkinSound* to, const SkinSound* from);

    SkinModel2* m_model;
    SkinSound* m_sound;
    SkinSound* m_newValues;
    SkinSound* m_backup;
    SkinProperties::PropertiesElements m_property;
};
