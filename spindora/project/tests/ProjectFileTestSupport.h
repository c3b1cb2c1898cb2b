// Helpers shared by the tests of project files: a progress object that remembers the errors it
// was given, and reading a file whole.
#pragma once

#include "spindora/core/TwProgress.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace ProjectFileTest {

// Progress object that remembers the errors it was given.
class RecordingProgress : public TwProgress {
public:
    void error(const QString& message) override { errors.append(message); }
    QStringList errors;
};

// The file's bytes, or none when it cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

} // namespace ProjectFileTest
