/*
 * Carries action, modifier and sound records between memory and their configuration nodes, and
 * converts the action nodes of old files while reading. The load and save of a record copy plain
 * fields; the owner pointer comes from the constructor or a setter and is not part of the node.
 * Conversions sit in readSkinActionNode alone: it first sorts out old modifier actions, and
 * otherwise loads the action as it stands and then adjusts its source and values. Sounds also move
 * their bytes through the archive when there is one.
 */
#include "spindora/skin/SkinActions.h"

#include "spindora/core/ZipArchive.h"
#include "spindora/skin/GlbConfigSkin.h"
#include "spindora/skin/SkinKeywords.h"

#include <QLocale>

#include <cmath>

namespace {

// The number text holds, or def when it holds none.
float numberOr(const QString& text, float def)
{
    // The C locale keeps the decimal point independent of the user's settings. A text that parses
    // but is not finite as a float, such as "nan" or "1e300", also gives def.
    bool ok = false;
    const float value = float(QLocale::c().toDouble(text.trimmed(), &ok));
    return ok && std::isfinite(value) ? value : def;
}

// Type and source of the modifier that an old modifier action (1000 + row) stands for.
struct OldModifier {
    int type;
    int source;
};
// The position in this table is the file's code: type 1003 is row 3, {3, 3}. Reordering or
// removing a row changes what old files mean.
constexpr OldModifier oldModifiers[] = {
    {1, 1}, // rotatepan: rotate with pan
    {1, 4}, // rotatetilt
    {1, 6}, // rotatefov
    {3, 3}, // scalexpan: scalex with cospan
    {4, 3}, // scaleypan
    {3, 5}, // scalextilt: with costilt
    {4, 5}, // scaleytilt
    {3, 7}, // scalexfov: with tanfov
    {4, 7}, // scaleyfov
    {5, 1}, // movexpan
    {6, 1}, // moveypan
    {5, 4}, // movextilt
    {6, 4}, // moveytilt
    {5, 6}, // movexfov
    {6, 6}, // moveyfov
};

} // namespace

// --- SkinElementAction ---------------------------------------------------------------------------

SkinElementAction::SkinElementAction(SkinElement* owner)
    : m_element(owner)
{
}

void SkinElementAction::load(GlbConfigSkinElementAction* node)
{
    m_actionType = node->type();
    m_source = node->source();
    m_value = node->actionValue();
    m_value2 = node->actionValue2();
    m_target = node->actionTarget();
}

void SkinElementAction::save(GlbConfigSkinElementAction* node) const
{
    node->setSource(m_source);
    node->setType(m_actionType);
    node->setActionValue(m_value);
    node->setActionValue2(m_value2);
    node->setActionTarget(m_target);
}

// --- SkinElementModifier -------------------------------------------------------------------------

SkinElementModifier::SkinElementModifier(SkinElement* owner)
    : m_element(owner)
{
}

void SkinElementModifier::load(GlbConfigSkinElementModifier* node)
{
    m_type = node->type();
    m_source = node->source();
    m_factor = node->factor();
    m_offset = node->offset();
}

void SkinElementModifier::save(GlbConfigSkinElementModifier* node) const
{
    node->setType(m_type);
    node->setSource(m_source);
    node->setOffset(m_offset);
    node->setFactor(m_factor);
}

// --- SkinSound -----------------------------------------------------------------------------------

SkinSound::SkinSound(Skin* owner)
    : m_skin(owner)
{
}

SkinSound::~SkinSound() = default;

void SkinSound::load(GlbConfigSkinSound* node, ZipArchive* archive)
{
    m_id = node->id();
    // An infinite or NaN level from a damaged file becomes the full level 1 here, so later code
    // gets a finite number.
    const float level = float(node->level());
    m_level = std::isfinite(level) ? level : 1.0f;
    m_loop = node->loop();
    m_frame = node->frame();
    if (archive)
        m_data = archive->fileData(node->filename());
}

void SkinSound::save(GlbConfigSkinSound* node, ZipArchive* archive, int index) const
{
    // The index is what keeps the entry names apart, so the caller has to pass a different one for
    // each sound in an archive.
    const QString name = QStringLiteral("snd_%1.mp3").arg(index);
    node->setId(m_id);
    node->setLevel(m_level);
    node->setLoop(m_loop);
    node->setFrame(m_frame);
    node->setFilename(name);
    if (archive)
        archive->addFile(m_data, name);
}

// --- Reading an action node of a file ------------------------------------------------------------

SkinActionRead readSkinActionNode(GlbConfigSkinElementAction* node, SkinElement* owner, int skinVersion)
{
    SkinActionRead read;
    const int type = node->type();
    if (type >= SkinActionType::FirstOldModifier) {
        auto* modifier = new SkinElementModifier(owner);
        const int row = type - SkinActionType::FirstOldModifier;
        if (row < int(sizeof oldModifiers / sizeof oldModifiers[0])) {
            modifier->setType(oldModifiers[row].type);
            // Types past the end of the table, 1015 and up, still give a modifier, with type and
            // source 0.
            modifier->setSource(oldModifiers[row].source);
        } else {
            modifier->setType(0);
            modifier->setSource(0);
        }
        // The two texts are crossed over: the second value is the factor, the first the offset.
        modifier->setFactor(numberOr(node->actionValue2(), 1.0f));
        modifier->setOffset(numberOr(node->actionValue(), 0.0f));
        read.modifier = modifier;
        return read;
    }

    auto* action = new SkinElementAction(owner);
    action->load(node);
    if (action->source() == SkinEventSource::None)
        action->setSource(type >= 1 && type <= 6 ? SkinEventSource::Pressed : SkinEventSource::Click);
    // For example "100" and "50" become "100/50" with an empty second value. A node already in the
    // joined form must come with another version than 0, or it would gain a second slash.
    if (skinVersion == 0 && type == SkinActionType::TogglePosition) {
        action->setValue(action->value() + QLatin1Char('/') + action->value2());
        action->setValue2(QString());
    }
    read.action = action;
    return read;
}
