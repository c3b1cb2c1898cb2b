// Sounds in the skin editor: adding MP3 files (ids, bytes, steps), deleting and modifying
// sounds through the window's slots, undo and redo, merging, and who frees a sound that is out
// of the skin.
#include "SkinEditorTestSupport.h"

#include "spindora/skin/SkinActions.h"
#include "spindora/ui/skineditor/SkinSoundCommands.h"
#include "spindora/ui/skineditor/SkinTree.h"

#include <QSignalSpy>

using namespace SkinEditorTest;

class TestSkinSounds : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void addFiles_data();
    void addFiles();
    void askedFiles();
    void undoAddClearsSelectedSound();
    void deleteAndUndoKeepPosition();
    void modifyMerges();
    void mergeRefusesOtherCommands();
    void soundsOutOfTheSkinAreFreed();

private:
    QString writeFile(const QString& name, const QByteArray& bytes);
    void invokeAdd(const QStringList& paths);
    QStringList soundIds() const;

    DialogSkin2* m_window = nullptr;
    SkinModel2* m_model = nullptr;
    QUndoStack* m_stack = nullptr;
    QTemporaryDir m_files;
};

void TestSkinSounds::initTestCase()
{
    QSettings().clear();
}

void TestSkinSounds::init()
{
    m_window = new DialogSkin2;
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_model = m_window->model();
    m_stack = m_window->undoStack();
}

void TestSkinSounds::cleanup()
{
    m_stack->setClean();
    delete m_window;
    m_window = nullptr;
}

QString TestSkinSounds::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_files.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void TestSkinSounds::invokeAdd(const QStringList& paths)
{
    QVERIFY(QMetaObject::invokeMethod(m_window, "slotAddMultipleSounds", Qt::DirectConnection,
                                      Q_ARG(QStringList, paths)));
}

QStringList TestSkinSounds::soundIds() const
{
    QStringList ids;
    for (const SkinSound* sound : m_model->sounds())
        ids << sound->id();
    return ids;
}

void TestSkinSounds::addFiles_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("one file") << QStringList{"bell.mp3"} << QStringList{"bell"} << QStringList{"Add Sound"};
    QTest::newRow("three files, one step")
        << QStringList{"a.mp3", "b.mp3", "c.mp3"} << QStringList{"a", "b", "c"} << QStringList{"Add Sounds"};
    QTest::newRow("the id ends at the first dot") << QStringList{"door.open.mp3"} << QStringList{"door"}
                                                  << QStringList{"Add Sound"};
    QTest::newRow("beyond Latin-1 becomes ?") << QStringList{QString::fromUtf8("t\xc3\xa9l\xe2\x82\xac.mp3")}
                                              << QStringList{QString::fromUtf8("t\xc3\xa9l?")}
                                              << QStringList{"Add Sound"};
    QTest::newRow("a missing file is skipped")
        << QStringList{"here.mp3", "-missing.mp3"} << QStringList{"here"} << QStringList{"Add Sounds"};
    QTest::newRow("the same file twice: the same id twice")
        << QStringList{"echo.mp3", "echo.mp3"} << QStringList{"echo", "echo"} << QStringList{"Add Sounds"};
}

void TestSkinSounds::addFiles()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, steps);
    QStringList paths;
    for (const QString& name : qAsConst(names)) {
        if (name.startsWith(QLatin1Char('-')))
            paths << m_files.filePath(name.mid(1));
        else
            paths << writeFile(name, QByteArray("ID3\x04\x00") + name.toUtf8() + QByteArray(3, '\0'));
    }
    invokeAdd(paths);
    QCOMPARE(soundIds(), ids);
    QStringList texts;
    for (int i = 0; i < m_stack->count(); ++i)
        texts << m_stack->text(i);
    QCOMPARE(texts, steps);
    for (const SkinSound* sound : m_model->sounds()) {
        // The bytes as read, NUL bytes and all; level 1; loops once, as a file without a loop.
        QVERIFY(sound->data().startsWith("ID3\x04\x00"));
        QVERIFY(sound->data().endsWith(QByteArray(3, '\0')));
        QCOMPARE(sound->level(), 1.0f);
        QCOMPARE(sound->loop(), 1);
        QCOMPARE(sound->frame(), 0);
        QCOMPARE(sound->skin(), static_cast<Skin*>(m_model));
    }
    // One undo takes the whole addition back; redo brings the same sounds again.
    const QVector<SkinSound*> added = m_model->sounds();
    m_stack->undo();
    QVERIFY(m_model->sounds().isEmpty());
    m_stack->redo();
    QCOMPARE(m_model->sounds(), added);
}

void TestSkinSounds::askedFiles()
{
    // The menu's file dialog, with its caption and filter; a cancelled dialog adds nothing.
    const QString path = writeFile(QStringLiteral("asked.mp3"), "ID3");
    PromptRecorder prompts;
    prompts.answerFile(path);
    prompts.answerCancel();
    invoke(m_window, "slotAddSound");
    invoke(m_window, "slotAddSound");
    QCOMPARE(prompts.unexpected, 0);
    QCOMPARE(prompts.asked.first().title, QStringLiteral("Add mp3 Sound"));
    QCOMPARE(prompts.asked.first().filter, QStringLiteral("MP3 Sound (*.mp3)"));
    QCOMPARE(soundIds(), QStringList{"asked"});
    QCOMPARE(m_stack->count(), 1);
}

void TestSkinSounds::undoAddClearsSelectedSound()
{
    invokeAdd({writeFile(QStringLiteral("picked.mp3"), "x")});
    m_model->currentSound = m_model->sounds().first();
    emit m_model->changed();
    QCOMPARE(m_window->skinTree()->selectedSound(), m_model->sounds().first());
    m_stack->undo();
    QCOMPARE(m_model->currentSound, nullptr);
    QCOMPARE(m_window->skinTree()->selectedSound(), nullptr);
}

void TestSkinSounds::deleteAndUndoKeepPosition()
{
    invokeAdd({writeFile(QStringLiteral("s1.mp3"), "1"), writeFile(QStringLiteral("s2.mp3"), "2"),
               writeFile(QStringLiteral("s3.mp3"), "3")});
    SkinSound* second = m_model->sounds().at(1);
    QVERIFY(QMetaObject::invokeMethod(m_window, "slotDeleteSound", Qt::DirectConnection, Q_ARG(SkinSound*, second)));
    QCOMPARE(soundIds(), (QStringList{"s1", "s3"}));
    QCOMPARE(m_stack->text(m_stack->index() - 1), QStringLiteral("Delete Sound"));
    m_stack->undo();
    QCOMPARE(m_model->sounds().at(1), second);
    m_stack->redo();
    QCOMPARE(soundIds(), (QStringList{"s1", "s3"}));
}

void TestSkinSounds::modifyMerges()
{
    invokeAdd({writeFile(QStringLiteral("tone.mp3"), "t")});
    SkinSound* sound = m_model->sounds().first();
    auto modify = [&](SkinProperties::PropertiesElements property, const QString& id, float level) {
        auto* values = new SkinSound(m_model);
        *values = *sound;
        values->setId(id);
        values->setLevel(level);
        QVERIFY(QMetaObject::invokeMethod(m_window, "slotModifySound", Qt::DirectConnection, Q_ARG(SkinSound*, sound),
                                          Q_ARG(SkinSound*, values),
                                          Q_ARG(SkinProperties::PropertiesElements, property)));
    };
    const int before = m_stack->count();
    modify(SkinProperties::PropSoundId, QStringLiteral("tone2"), 1.0f);
    modify(SkinProperties::PropSoundId, QStringLiteral("tone3"), 1.0f);
    QCOMPARE(m_stack->count(), before + 1);
    QCOMPARE(sound->id(), QStringLiteral("tone3"));
    modify(SkinProperties::PropSoundLevel, QStringLiteral("tone3"), 0.5f);
    QCOMPARE(m_stack->count(), before + 2);
    QCOMPARE(m_stack->text(before), QStringLiteral("Modify Sound"));
    m_stack->undo();
    QCOMPARE(sound->level(), 1.0f);
    QCOMPARE(sound->id(), QStringLiteral("tone3"));
    // One undo goes back before the first of the merged changes.
    m_stack->undo();
    QCOMPARE(sound->id(), QStringLiteral("tone"));
    QCOMPARE(sound->data(), QByteArray("t"));
}

void TestSkinSounds::mergeRefusesOtherCommands()
{
    // Another command whose id equals a sound property's number: offered to the sound command,
    // it is refused (it must not be read as a sound change).
    class SameId : public QUndoCommand {
    public:
        int id() const override { return SkinProperties::PropSoundId; }
    };
    invokeAdd({writeFile(QStringLiteral("a.mp3"), "a"), writeFile(QStringLiteral("b.mp3"), "b")});
    SkinSound* first = m_model->sounds().at(0);
    SkinSound* second = m_model->sounds().at(1);
    auto values = [&](SkinSound* sound, const QString& id) {
        auto* copy = new SkinSound(m_model);
        *copy = *sound;
        copy->setId(id);
        return copy;
    };
    const int before = m_stack->count();
    m_stack->push(new ModifySoundUndoCommand(m_model, first, values(first, QStringLiteral("x")),
                                             SkinProperties::PropSoundId));
    m_stack->push(new SameId);
    QCOMPARE(m_stack->count(), before + 2);
    // A change of another sound does not merge either.
    m_stack->push(new ModifySoundUndoCommand(m_model, first, values(first, QStringLiteral("y")),
                                             SkinProperties::PropSoundId));
    m_stack->push(new ModifySoundUndoCommand(m_model, second, values(second, QStringLiteral("z")),
                                             SkinProperties::PropSoundId));
    QCOMPARE(m_stack->count(), before + 4);
    QCOMPARE(first->id(), QStringLiteral("y"));
    QCOMPARE(second->id(), QStringLiteral("z"));
}

void TestSkinSounds::soundsOutOfTheSkinAreFreed()
{
    // An undone addition and a done deletion hold their sounds outside the skin; clearing the
    // stack frees them once (the sanitizer builds see a leak or a second free), and the skin
    // keeps only its own.
    invokeAdd({writeFile(QStringLiteral("kept.mp3"), "k"), writeFile(QStringLiteral("gone.mp3"), "g")});
    SkinSound* kept = m_model->sounds().at(0);
    QVERIFY(QMetaObject::invokeMethod(m_window, "slotDeleteSound", Qt::DirectConnection,
                                      Q_ARG(SkinSound*, m_model->sounds().at(1))));
    invokeAdd({writeFile(QStringLiteral("undone.mp3"), "u")});
    m_stack->undo();
    QCOMPARE(m_model->sounds(), QVector<SkinSound*>{kept});
    m_stack->clear();
    QCOMPARE(m_model->sounds(), QVector<SkinSound*>{kept});
    QCOMPARE(kept->id(), QStringLiteral("kept"));
}

SKINEDITOR_TEST_MAIN(TestSkinSounds)
#include "tst_skinsounds.moc"
