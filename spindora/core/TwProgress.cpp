/*
 * Keeps an operation's reported numbers and texts in independent members: no setter checks or
 * adjusts another's value, and only texts and errors reach the debug channel.
 */
#include "spindora/core/TwProgress.h"

#include "spindora/core/CoreLogging.h"

#include <QDebug>

TwProgress::TwProgress(QObject* parent)
    : QObject(parent)
{
}

TwProgress::~TwProgress() = default;

int TwProgress::maximum() const
{
    return m_maximum;
}

void TwProgress::setMaximum(int maximum)
{
    m_maximum = maximum;
}

QString TwProgress::text() const
{
    return m_text;
}

void TwProgress::setText(const QString& text)
{
    m_text = text;
    qCDebug(lcCore) << text;
}

QString TwProgress::title() const
{
    return m_title;
}

void TwProgress::setTitle(const QString& title)
{
    m_title = title;
}

bool TwProgress::isCancelled() const
{
    return m_cancelled;
}

// A plain bool without synchronization, so setting and asking belong on one thread; start() does
// not clear it for a reused object.
void TwProgress::setCancelled(bool cancelled)
{
    m_cancelled = cancelled;
}

int TwProgress::value() const
{
    return m_value;
}

// Not limited to the maximum: with the initial 100, increment() at 100 stores 101.
void TwProgress::setValue(int value)
{
    m_value = value;
}

int TwProgress::offset() const
{
    return m_offset;
}

void TwProgress::setOffset(int offset)
{
    m_offset = offset;
}

int TwProgress::passCount() const
{
    return m_passCount;
}

void TwProgress::setPassCount(int passCount)
{
    m_passCount = passCount;
}

void TwProgress::increment()
{
    setValue(value() + 1);
}

void TwProgress::start()
{
}

void TwProgress::finish()
{
}

// The message is neither kept nor turned into a cancellation, so isCancelled() answers as before.
void TwProgress::error(const QString& message)
{
    qCDebug(lcCore) << message;
}

// Null leaves a nested operation unreported and deaf to this object's cancellation.
TwProgress* TwProgress::subProgress()
{
    return nullptr;
}
