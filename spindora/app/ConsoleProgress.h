// The progress of a batch run on standard error: a line per entry (its title) and a line per
// failure, naming the entry. Batch runs without a window and often without a display, so no
// failure may wait in a box for someone to close it. sub() is the line for the output writers:
// their failures go to standard error too.
#pragma once

#include "spindora/core/TwProgress.h"

#include <QString>

class ConsoleProgress : public TwProgress {
    Q_OBJECT
public:
    explicit ConsoleProgress(ConsoleProgress* parent = nullptr);

    void setTitle(const QString& title) override;
    void error(const QString& message) override;
    TwProgress* subProgress() override;
    ConsoleProgress* sub() { return m_sub; }

    // Writes one line to standard error, whole, so that processes sharing the terminal do not cut
    // each other's lines.
    static void writeLine(const QString& line);

private:
    ConsoleProgress* m_parent = nullptr;
    ConsoleProgress* m_sub = nullptr;
};
