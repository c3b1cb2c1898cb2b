// The longest time the thread that made it did not get to its events, while the meter lives: a
// timer of 5 ms on that thread, each of its timeouts measured against the one before (and the
// last against now). What a window's user feels as the window not answering.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class EventGapMeter : public QObject {
public:
    EventGapMeter()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_since.start();
        m_timer.start();
    }
    qint64 longestMs() const { return std::max(m_longest, m_since.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};
