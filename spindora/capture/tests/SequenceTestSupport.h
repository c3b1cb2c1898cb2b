// What the capture sequence's tests share: a project of a given grid, the Nikon-style simulated
// camera joined to the PTP driver (tools/simcamera), a turntable host with a script, and the
// sequence's log and state changes collected as text.
#pragma once

#include "spindora/capture/TwTurntableControl.h"
#include "spindora/capture/TwTurntableSequence.h"
#include "spindora/project/TwObjectProject.h"
#include "tools/simcamera/simulatedcameracontrol.h"

#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using SequenceStates = QList<TwTurntableSequence::States>;
Q_DECLARE_METATYPE(SequenceStates)

namespace SequenceTest {

// A project of images input with the grid, no project file.
inline std::unique_ptr<TwObjectProject> makeProject(int columns, int rows, int states, const QString& type = QStringLiteral("images"))
{
    auto project = std::make_unique<TwObjectProject>();
    const QString xml = QStringLiteral("<rotavueconfig><object><input><type>%1</type><columns>%2</columns><rows>%3</rows>"
                                       "<states>%4</states></input></object></rotavueconfig>")
                            .arg(type).arg(columns).arg(rows).arg(states);
    if (project->setXml(xml) != 0)
        return nullptr;
    return project;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A JPEG picture made size bytes long by comment segments after its start marker, which every
// reader passes over: another shot of the same size as an earlier one. Empty where the picture is
// no JPEG, is longer than size or falls short of it by less than one segment (4 bytes).
inline QByteArray paddedPicture(const QByteArray& jpeg, qint64 size)
{
    qint64 missing = size - jpeg.size();
    if (!jpeg.startsWith("\xFF\xD8") || missing < 0 || (missing > 0 && missing < 4))
        return QByteArray();
    QByteArray comments;
    while (missing > 0) {
        // A segment holds 65,533 bytes at most; the last one at least none.
        qint64 segment = std::min<qint64>(missing, 65537);
        if (missing - segment > 0 && missing - segment < 4)
            segment = missing - 4;
        const qint64 length = segment - 2;
        comments += QByteArray("\xFF\xFE") + char(length >> 8) + char(length & 0xFF) + QByteArray(int(segment - 4), 'c');
        missing -= segment;
    }
    return jpeg.left(2) + comments + jpeg.mid(2);
}

// Writes bytes into the file at path, which holds as many already, through a shared mapping of it
// flushed with msync: a write that inotify tells no watcher of the file's folder.
inline bool writeThroughMapping(const QString& path, const QByteArray& bytes)
{
    const int file = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (file < 0)
        return false;
    const off_t size = ::lseek(file, 0, SEEK_END);
    void* mapped = size == off_t(bytes.size()) && size > 0
                       ? ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0)
                       : MAP_FAILED;
    ::close(file);
    if (mapped == MAP_FAILED)
        return false;
    std::memcpy(mapped, bytes.constData(), size_t(bytes.size()));
    const bool synced = ::msync(mapped, size_t(bytes.size()), MS_SYNC) == 0;
    return ::munmap(mapped, size_t(bytes.size())) == 0 && synced;
}

// The camera as the capture window connects it: session, device information, properties; its
// events polled every few milliseconds.
struct Camera {
    Camera()
        : device(SimulatedCamera::Personality::Nikon)
        , control(&device)
    {
        control.setPollInterval(5);
        control.openSession();
        control.getDeviceInfo();
        control.updateProperties();
    }
    // The bytes of the picture the camera named name, empty when it has none.
    QByteArray picture(const QString& name) const
    {
        for (const SimulatedCamera::Object& object : device.objects)
            if (object.name == name)
                return object.data;
        return QByteArray();
    }
    SimulatedCamera device;
    SimulatedCameraControl control;
};

// A turntable host in a window of its own, the script loaded from text or a file.
struct Table {
    Table()
    {
        auto* layout = new QVBoxLayout(&window);
        auto* setup = new QGridLayout;
        auto* control = new QGridLayout;
        layout->addLayout(setup);
        layout->addLayout(control);
        host.setupLayout = setup;
        host.controlLayout = control;
    }
    ~Table() { host.unloadScript(); }
    bool loadText(const QTemporaryDir& dir, const QByteArray& script)
    {
        const QString path = dir.filePath(QStringLiteral("table.qs"));
        return writeFile(path, script) && host.loadScript(path);
    }
    QWidget window;
    TwTurntableControl host;
};

// The program's main loop (QCoreApplication::exec), in which first is called from the event loop,
// as a click calls it, until something quits the application; quit by itself after boundMs, so
// that a test whose quit never came fails rather than hangs. Whether it was quit by the bound.
inline bool runMainLoop(const std::function<void()>& first, int boundMs)
{
    QObject scope;
    bool bounded = false;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &scope, [&bounded] {
        bounded = true;
        QCoreApplication::quit();
    });
    bound.start(boundMs);
    QTimer::singleShot(0, &scope, first);
    QCoreApplication::exec();
    return bounded;
}

// Everything the sequence says, in order: "message: ...", "error: ...", "debug: ...", and its
// state changes.
struct Recorder {
    explicit Recorder(TwTurntableSequence* sequence)
    {
        QObject::connect(sequence, &TwTurntableSequence::messageLog, [this](const QString& line) { lines << QStringLiteral("message: ") + line; });
        QObject::connect(sequence, &TwTurntableSequence::errorLog, [this](const QString& line) { lines << QStringLiteral("error: ") + line; });
        QObject::connect(sequence, &TwTurntableSequence::debugLog, [this](const QString& line) { lines << QStringLiteral("debug: ") + line; });
        QObject::connect(sequence, &TwTurntableSequence::stateChanged, [this](TwTurntableSequence::States s) { states << s; });
        QObject::connect(sequence, &TwTurntableSequence::finished, [this] { ++finished; });
        QObject::connect(sequence, &TwTurntableSequence::aborted, [this] { ++aborted; });
    }
    // The state names of the "State: " lines, in order.
    QStringList stateNames() const
    {
        QStringList names;
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String("message: State: ")))
                names << line.mid(16);
        return names;
    }
    QStringList errors() const { return lines.filter(QRegularExpression(QStringLiteral("^error: "))); }
    QString text() const { return lines.join(QLatin1Char('\n')); }

    QStringList lines;
    SequenceStates states;
    int finished = 0;
    int aborted = 0;
};

// Calls act once, from the event loop, as soon as condition holds: as a click of the user comes,
// also while a call of the sequence (or the window) has not returned yet.
class WhenThen : public QObject {
public:
    WhenThen(std::function<bool()> condition, std::function<void()> act)
        : m_condition(std::move(condition))
        , m_act(std::move(act))
    {
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            if (!m_condition())
                return;
            m_timer.stop();
            m_act();
            m_done = true;
        });
        m_timer.start(5);
    }
    bool done() const { return m_done; }

private:
    std::function<bool()> m_condition;
    std::function<void()> m_act;
    QTimer m_timer;
    bool m_done = false;
};

// The log of a normal run over count cells of one row, as the sequence writes it: picture,
// pause, move, pause, and after the last picture one more move before Finished. writing(column)
// gives the line of the picture stored for that column.
template <typename Writing>
QStringList normalRunLog(int count, Writing writing)
{
    QStringList lines;
    for (int column = 0; column < count; ++column) {
        const QString cell = QStringLiteral("(%1/1)").arg(column + 1);
        lines << QStringLiteral("message: State: Capturing Image ") + cell << QStringLiteral("message: State: Download Image ") + cell
              << writing(column) << QStringLiteral("message: State: Capture Pause") << QStringLiteral("message: State: Moving ") + cell;
        if (column + 1 < count)
            lines << QStringLiteral("message: State: Move Pause");
    }
    lines << QStringLiteral("message: State: Finished");
    return lines;
}

} // namespace SequenceTest
