#include "spindora/ui/skineditor/SkinSoundCommands.h"

#include "spindora/skin/SkinActions.h"
#include "spindora/ui/skineditor/SkinModel2.h"

CreateSoundUndoCommand::CreateSoundUndoCommand(SkinModel2* model, const QString& id, QUndoCommand* parentCommand)
    : QUndoCommand(parentCommand)
    , m_model(model)
    , m_id(id)
{
}

CreateSoundUndoCommand::~CreateSoundUndoCommand()
{
    if (m_owned)
        delete m_sound;
}

void CreateSoundUndoCommand::redo()
{
    if (!m_sound) {
        m_sound = new SkinSound(m_model);
        m_sound->setId(m_id);
        m_sound->setData(m_data);
        m_sound->setLevel(1.0f);
    }
    m_model->appendSound(m_sound);
    m_owned = false;
    emit m_model->changed();
}

void CreateSoundUndoCommand::undo()
{
    const int index = m_model->sounds().indexOf(m_sound);
    if (index >= 0)
        m_model->takeSound(index);
    m_owned = true;
    if (m_model->currentSound == m_sound) {
        m_model->currentSound = nullptr;
        emit m_model->changed();
    }
    emit m_model->changed();
}

DeleteSoundUndoCommand::DeleteSoundUndoCommand(SkinModel2* model, SkinSound* sound, QUndoCommand* parentCommand)
    : QUndoCommand(parentCommand)
    , m_model(model)
    , m_sound(sound)
    , m_index(model->sounds().indexOf(sound))
{
}

DeleteSoundUndoCommand::~DeleteSoundUndoCommand()
{
    if (m_owned)
        delete m_sound;
}

void DeleteSoundUndoCommand::redo()
{
    if (m_index < 0 || m_model->takeSound(m_index) != m_sound)
        return;
    m_owned = true;
    if (m_model->currentSound == m_sound)
        m_model->currentSound = nullptr;
    emit m_model->changed();
}

void DeleteSoundUndoCommand::undo()
{
    if (!m_owned)
        return;
    m_model->insertSound(m_index, m_sound);
    m_owned = false;
    emit m_model->changed();
}

ModifySoundUndoCommand::ModifySoundUndoCommand(SkinModel2* model, SkinSound* sound, SkinSound* newValues,
                                               SkinProperties::PropertiesElements property,
                                               QUndoCommand* parentCommand)
    : QUndoCommand(parentCommand)
    , m_model(model)
    , m_sound(sound)
    , m_newValues(newValues)
    , m_backup(new SkinSound(model))
    , m_property(property)
{
}

ModifySoundUndoCommand::~ModifySoundUndoCommand()
{
    delete m_newValues;
    delete m_backup;
}

void ModifySoundUndoCommand::copyFields(SkinSound* to, const SkinSound* from)
{
    to->setId(from->id());
    to->setLevel(from->level());
    to->setFrame(from->frame());
    to->setLoop(from->loop());
    to->setSkin(from->skin());
    to->setData(from->data());
}

void ModifySoundUndoCommand::redo()
{
    copyFields(m_backup, m_sound);
    copyFields(m_sound, m_newValues);
    emit m_model->changed();
}

void ModifySoundUndoCommand::undo()
{
    copyFields(m_sound, m_backup);
    emit m_model->changed();
}

bool ModifySoundUndoCommand::mergeWith(const QUndoCommand* other)
{
    // Other commands share the property numbers as ids; only a change of the same sound merges.
    const auto* next = dynamic_cast<const ModifySoundUndoCommand*>(other);
    if (!next || next->m_sound != m_sound || next->m_property != m_property)
        return false;
    switch (m_property) {
    case SkinProperties::PropSoundId:
        m_newValues->setId(next->m_newValues->id());
        return true;
    case SkinProperties::PropSoundLevel:
        m_newValues->setLevel(next->m_newValues->level());
        return true;
    case SkinProperties::PropSoundLoop:
        m_newValues->setLoop(next->m_newValues->loop());
        return true;
    case SkinProperties::PropSoundFirstFrame:
        m_newValues->setFrame(next->m_newValues->frame());
        return true;
    default:
        return false;
    }
}
