// Pictures compared pixel by pixel: exactly where both sides took the same route, within a stated
// tolerance where a lossy step lies between them. Premultiplied alpha, smooth scaling and painting
// with alpha round differently on different CPUs (Qt picks its code for them by the CPU's
// features), so an exact compare across such a step passes on one machine and fails on the next;
// QT_NO_CPU_FEATURE=sse4.1 shows it on any x86 machine. A failing compare saves both pictures.
#pragma once

#include <QDir>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdlib>

namespace ImageCompare {

// Why actual does not show expected, as text; empty when it does: the same size, and no channel
// of any pixel further apart than tolerance. The pictures are compared premultiplied, as they are
// shown: the colour of a transparent pixel shows nowhere. When they differ, both are saved in the
// working folder as <name>-actual.png and <name>-expected.png, and the text says where.
inline QString difference(const QImage& actual, const QImage& expected, int tolerance, const QString& name)
{
    QString found;
    if (actual.isNull() || expected.isNull()) {
        found = QStringLiteral("%1 picture is empty").arg(actual.isNull() ? QStringLiteral("the shown")
                                                                          : QStringLiteral("the expected"));
    } else if (actual.size() != expected.size()) {
        found = QStringLiteral("%1x%2 instead of %3x%4")
                    .arg(actual.width())
                    .arg(actual.height())
                    .arg(expected.width())
                    .arg(expected.height());
    } else {
        const QImage a = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage b = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        int count = 0;
        for (int y = 0; y < a.height(); ++y) {
            const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            for (int x = 0; x < a.width(); ++x) {
                const int apart = std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                            std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
                if (apart <= tolerance)
                    continue;
                if (count++ == 0)
                    found = QStringLiteral("pixel (%1, %2) is %3 instead of %4 (premultiplied)")
                                .arg(x)
                                .arg(y)
                                .arg(p[x], 8, 16, QLatin1Char('0'))
                                .arg(q[x], 8, 16, QLatin1Char('0'));
            }
        }
        if (count > 0)
            found += QStringLiteral(", %1 pixels differ by more than %2").arg(count).arg(tolerance);
    }
    if (found.isEmpty())
        return found;
    const QString actualFile = QDir::current().absoluteFilePath(name + QStringLiteral("-actual.png"));
    const QString expectedFile = QDir::current().absoluteFilePath(name + QStringLiteral("-expected.png"));
    const bool saved = (actual.isNull() || actual.save(actualFile)) && (expected.isNull() || expected.save(expectedFile));
    return QStringLiteral("%1: %2; %3").arg(name, found,
        saved ? QStringLiteral("saved as %1 and %2").arg(actualFile, expectedFile)
              : QStringLiteral("the pictures could not be saved in %1").arg(QDir::currentPath()));
}

} // namespace ImageCompare
