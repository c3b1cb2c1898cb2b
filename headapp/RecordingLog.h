// The recording's lines in the head log (the settings' log stream, which the bus library also
// writes its trace into): the message line and the position line.
#pragma once

#include <QString>
#include <functional>

class CTrelixEnclosure;
class CVantorConfig;

namespace vantormodular {

// Writes the recording's lines into the settings' log stream: the message line and the position
// line, with the text and line ends the head software's log readers expect.
class RecordingLog {
public:
    // Local time of a log line.
    struct Clock {
        int year, month, day, hour, minute, second, millisecond;
    };
    using ClockSource = std::function<Clock()>;

    RecordingLog(CVantorConfig* config, CTrelixEnclosure* enclosure) : m_config(config), m_enclosure(enclosure) {}

    // "MSG: <text>\r\n" at log level 2 or 3 (either sign), flushed, under the enclosure's log
    // lock so that it never splits a line of the bus trace.
    void Message(const QString& text) const;
    // "<yyyy>\t<mm>\t<dd>\t<hh>\t<mm>\t<ss>.<mmm>\t<text>\r\n" at log level 1 (either sign).
    void Position(const QString& text) const;

    // Tests pin the clock; an empty function restores the local clock.
    static void SetClockForTesting(ClockSource source);

private:
    CVantorConfig* m_config;
    CTrelixEnclosure* m_enclosure;
};

}  // namespace vantormodular
