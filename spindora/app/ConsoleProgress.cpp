#include "spindora/app/ConsoleProgress.h"

#include <QDir>

#include <cstdio>

ConsoleProgress::ConsoleProgress(ConsoleProgress* parent) : TwProgress(parent), m_parent(parent)
{
    if (!parent)
        m_sub = new ConsoleProgress(this);
}

void ConsoleProgress::setTitle(const QString& title)
{
    TwProgress::setTitle(title);
    if (!m_parent)
        writeLine(tr("Exporting %1").arg(title));
}

void ConsoleProgress::error(const QString& message)
{
    const QString entry = m_parent ? m_parent->title() : title();
    writeLine(entry.isEmpty() ? tr("Error: %1").arg(message) : tr("%1: error: %2").arg(entry, message));
}

TwProgress* ConsoleProgress::subProgress()
{
    return m_sub;
}

void ConsoleProgress::writeLine(const QString& line)
{
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}
