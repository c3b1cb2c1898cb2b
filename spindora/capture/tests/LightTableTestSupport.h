// Helpers of the light-table tests: grids written as text, small picture files, mouse events at
// cells, grabs looked at with a tolerance, and the checks of a window rendered to a PNG.
//
// A grid is written as one word per cell in index order ("-" for a cell without file name), the
// rows of the grid (all states one after the other) separated by "|": "a b - | c d e".
#pragma once

#include "spindora/capture/ObjectLightTable.h"
#include "spindora/project/TwObjectProject.h"

#include "ToolTestSupport.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <functional>

namespace LightTableTest {

// Fills project with grid (see above), its rows making up `states` states. Cells get the words as
// file names. False when the grid text does not fit.
inline bool fill(TwObjectProject& project, const QString& grid, int states = 1)
{
    const QStringList rows = grid.split(QLatin1Char('|'));
    const int columns = rows.first().split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
    if (columns < 1 || rows.size() % states != 0 ||
        !project.setDimensions(columns, rows.size() / states, states, 1))
        return false;
    int index = 0;
    for (const QString& row : rows) {
        const QStringList words = row.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() != columns)
            return false;
        for (const QString& word : words) {
            const TwObjectImagePtr cell = project.imageAt(index++);
            cell->setFileName(word == QLatin1String("-") ? QString() : word);
            cell->setSelected(false);
        }
    }
    return true;
}

// The grid as fill writes it: file names without folder.
inline QString text(const TwObjectProject& project)
{
    QStringList rows;
    QStringList words;
    for (const TwObjectImagePtr& cell : project.images()) {
        words << (cell->isEmpty() ? QStringLiteral("-") : QFileInfo(cell->fileName()).fileName());
        if (words.size() == project.columns()) {
            rows << words.join(QLatin1Char(' '));
            words.clear();
        }
    }
    return rows.join(QStringLiteral(" | "));
}

// The indices of the selected cells, joined by ",".
inline QString selection(const TwObjectProject& project)
{
    QStringList indices;
    for (int i = 0; i < project.imageCount(); ++i) {
        if (project.imageAt(i)->isSelected())
            indices << QString::number(i);
    }
    return indices.join(QLatin1Char(','));
}

// Selects the cells with the given indices ("3,4,9"; empty: none) and nothing else.
inline void select(TwObjectProject& project, const QString& indices)
{
    project.setAllImagesSelected(false);
    for (const QString& index : indices.split(QLatin1Char(','), Qt::SkipEmptyParts))
        project.imageAt(index.toInt())->setSelected(true);
}

// The middle of the shown cell (column, line).
inline QPoint cellCentre(const ObjectLightTable& table, int column, int line)
{
    return table.cellOrigin(column, line) + QPoint(table.imageSize() / 2, table.imageSize() / 2);
}

// A mouse move to pos with buttons held, sent to the widget as the window system would.
inline void move(QWidget* widget, const QPoint& pos, Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent event(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A picture file of that size and colour; false when it could not be written.
inline bool writePicture(const QString& path, const QSize& size, const QColor& colour = Qt::red)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return QDir().mkpath(QFileInfo(path).path()) && image.save(path);
}

// Whether two colours differ by at most tolerance in every channel.
inline bool near(const QColor& a, const QColor& b, int tolerance = 24)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// The share of the pixels of rect (in image pixels) that are near colour.
inline double share(const QImage& image, const QRect& rect, const QColor& colour, int tolerance = 24)
{
    int hits = 0;
    int all = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            ++all;
            if (near(image.pixelColor(x, y), colour, tolerance))
                ++hits;
        }
    }
    return all ? double(hits) / all : 0.0;
}

// Where a failing test leaves its pictures: the folder named by LIGHTTABLE_EVIDENCE, else a
// folder in the test's working folder.
inline QString evidenceFolder()
{
    const QString named = qEnvironmentVariable("LIGHTTABLE_EVIDENCE");
    const QString folder = named.isEmpty() ? QDir::current().filePath(QStringLiteral("lighttable-evidence")) : named;
    QDir().mkpath(folder);
    return folder;
}

} // namespace LightTableTest
