#include "spindora/app/ConsoleProgress.h"

#include "spindora/core/TwEscapeControls.h"

#include <QSet>

#include <cstdio>
#include <mutex>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Standard error as the batch run shares it between its threads.
class Console {
public:
    static Console& instance()
    {
        static Console console;
        return console;
    }

    // A standard one, which the thread sanitiser follows (Qt's own mutexes are not built for it);
    // recursive for a warning logged while a line is written.
    std::recursive_mutex lock;
    // The entry being exported, for warnings from any thread.
    QString entry;

    // The callers hold lock. Every line is written through line(): a file name or a message may
    // hold a line break or a terminal control sequence, which must not start a line of its own.
    void writeLine(const QString& text)
    {
        flushWarning();
        clearBar();
        write(line(text) + '\n');
    }
    void holdWarning(const QString& message)
    {
        if (message == m_pendingWarning || m_errors.contains(message))
            return;
        flushWarning();
        m_pendingWarning = message;
        m_pendingEntry = entry;
    }
    // An error stands for a warning of the same text, before or after it.
    void noteError(const QString& message)
    {
        if (message == m_pendingWarning)
            m_pendingWarning.clear();
        m_errors.insert(message);
    }
    void setEntry(const QString& title)
    {
        flushWarning();
        entry = title;
        m_errors.clear();
    }
    void flushWarning()
    {
        if (m_pendingWarning.isEmpty())
            return;
        const QString message = m_pendingWarning;
        m_pendingWarning.clear();
        clearBar();
        write(line(m_pendingEntry.isEmpty() ? ConsoleProgress::tr("Warning: %1").arg(message)
                                            : ConsoleProgress::tr("%1: warning: %2").arg(m_pendingEntry, message))
              + '\n');
    }
    void drawBar(const QString& bar)
    {
        flushWarning();
        // Cut to the terminal's width: a line that wraps cannot be drawn over.
        winsize size{};
        const int width = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col : 80;
        write("\r" + twEscapeControls(bar).left(width - 1).toLocal8Bit() + "\033[K");
        m_barShown = true;
    }
    void clearBar()
    {
        if (!m_barShown)
            return;
        write("\r\033[K");
        m_barShown = false;
    }

private:
    static QByteArray line(const QString& text) { return twEscapeControls(text).toLocal8Bit(); }
    void write(const QByteArray& bytes)
    {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }

    QString m_pendingWarning;
    QString m_pendingEntry;
    QSet<QString> m_errors;  // of the entry
    bool m_barShown = false;
};

} // namespace

ConsoleProgress::Style ConsoleProgress::styleFor(bool quiet)
{
    if (quiet)
        return Style::Quiet;
    return ::isatty(STDERR_FILENO) ? Style::Bar : Style::Lines;
}

ConsoleProgress::ConsoleProgress(Style style) : m_style(style)
{
    m_sub = new ConsoleProgress(style, this);
}

ConsoleProgress::ConsoleProgress(Style style, ConsoleProgress* parent)
    : TwProgress(parent), m_style(style), m_parent(parent)
{
}

ConsoleProgress::~ConsoleProgress()
{
    if (m_parent)
        return;
    Console& console = Console::instance();
    const std::lock_guard<std::recursive_mutex> locker(console.lock);
    console.setEntry(QString());
    console.clearBar();
}

void ConsoleProgress::setTitle(const QString& title)
{
    TwProgress::setTitle(title);
    if (m_parent)
        return;
    Console& console = Console::instance();
    const std::lock_guard<std::recursive_mutex> locker(console.lock);
    console.setEntry(title);
    if (m_style != Style::Quiet)
        console.writeLine(tr("Exporting %1").arg(title));
}

void ConsoleProgress::setText(const QString& text)
{
    const bool changed = text != this->text();
    TwProgress::setText(text);
    Console& console = Console::instance();
    const std::lock_guard<std::recursive_mutex> locker(console.lock);
    console.flushWarning();
    if (m_parent) {
        // A new stage of the pictures starts its figure afresh.
        if (changed)
            m_shownPercent = -1;
        return;
    }
    // The batch export names each output as it begins.
    if (m_style != Style::Quiet)
        console.writeLine(QStringLiteral("  %1 (%2/%3)").arg(text).arg(value() + 1).arg(maximum()));
}

void ConsoleProgress::setMaximum(int maximum)
{
    TwProgress::setMaximum(maximum);
    const std::lock_guard<std::recursive_mutex> locker(Console::instance().lock);
    m_shownPercent = -1;
}

void ConsoleProgress::setValue(int value)
{
    TwProgress::setValue(value);
    if (m_parent)
        showFigure();
}

void ConsoleProgress::start()
{
    // Every stage counts from 0 (as in the progress window).
    TwProgress::start();
    TwProgress::setValue(0);
    const std::lock_guard<std::recursive_mutex> locker(Console::instance().lock);
    m_shownPercent = -1;
}

void ConsoleProgress::finish()
{
    TwProgress::finish();
    Console& console = Console::instance();
    const std::lock_guard<std::recursive_mutex> locker(console.lock);
    console.flushWarning();
    if (m_parent)
        console.clearBar();
}

void ConsoleProgress::showFigure()
{
    const qint64 steps = qint64(maximum()) * qMax(1, passCount());
    const qint64 done = qint64(value()) + offset();
    Console& console = Console::instance();
    const std::lock_guard<std::recursive_mutex> locker(console.lock);
    console.flushWarning();
    if (m_style == Style::Quiet || steps <= 0 || done <= 0)
        return;
    const int percent = int(qBound<qint64>(0, done * 100 / steps, 100));
    if (percent == m_shownPercent)
        return;
    m_shownPercent = percent;
    const QString figure = QStringLiteral("%1/%2 (%3%)").arg(done).arg(steps).arg(percent);
    if (m_style == Style::Lines) {
        console.writeLine(QStringLiteral("    %1 %2").arg(text(), figure));
        return;
    }
    constexpr int barWidth = 30;
    const int filled = percent * barWidth / 100;
    const QString bar = QString(filled, QLatin1Char('#')) + QString(barWidth - filled, QLatin1Char('.'));
    console.drawBar(QStringLiteral("    %1 [%2] %3").arg(text(), bar, figure));
}

void ConsoleProgress::error(const QString& message)
{
    Console& console = Console::instance();
    const std::lock_guard<std::recursive_mutex> locker(console.lock);
    console.noteError(message);
    const QString entry = console.entry;
    console.writeLine(entry.isEmpty() ? tr("Error: %1").arg(message) : tr("%1: error: %2").arg(entry, message));
}

TwProgress* ConsoleProgress::subProgress()
{
    return m_sub;
}

void ConsoleProgress::writeLine(const QString& line)
{
    Console& console = Console::instance();
    const std::lock_guard<std::recursive_mutex> locker(console.lock);
    console.writeLine(line);
}

void ConsoleProgress::warning(const QString& message)
{
    Console& console = Console::instance();
    const std::lock_guard<std::recursive_mutex> locker(console.lock);
    console.holdWarning(message);
}
