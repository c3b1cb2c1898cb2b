// Files written as a camera's pictures are, well before a project reads them: a test that asserts
// what is read once is not read again waits until the versions of its files are known by their
// identities (written longer ago than their file system's time granularity). A version seen
// sooner is read again at its next use.
#pragma once

#include "spindora/core/TwFileIdentity.h"

#include <QStringList>
#include <QTest>

// False after 5 s.
inline bool waitUntilSettled(const QStringList& paths)
{
    return QTest::qWaitFor(
        [&paths] {
            for (const QString& path : paths) {
                if (!TwFileIdentity::ofTarget(path).settled())
                    return false;
            }
            return true;
        },
        5000);
}
