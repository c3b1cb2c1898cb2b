// Fixtures of the image-processing window's tests: projects made from XML text, pictures written
// into a temporary folder, and mouse events sent straight to a widget (with the modifiers a test
// needs on every event of a drag).
#pragma once

#include "spindora/image/TwImage.h"
#include "spindora/project/TwObjectProject.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QString>
#include <QWidget>

namespace ImageProcessingTest {

// A project whose image processing holds the given elements (crop, masks, transform...).
// extra: more elements of the object (outputs).
inline bool setProject(TwObjectProject& project, const QString& imageProcessing, int columns = 1, int rows = 1,
                       int states = 1, const QString& extra = QString())
{
    const QString xml = QStringLiteral("<rotavueconfig><object><input><type>images</type></input>"
                                       "<imageprocessing>%1</imageprocessing>%2</object></rotavueconfig>")
                            .arg(imageProcessing, extra);
    if (project.setXml(xml) != 0)
        return false;
    return project.setDimensions(columns, rows, states, 1);
}

inline QString crop(int x, int y, int width, int height, bool enable = true)
{
    return QStringLiteral("<crop><enable>%1</enable><xpos>%2</xpos><ypos>%3</ypos><width>%4</width>"
                          "<height>%5</height></crop>")
        .arg(enable ? 1 : 0)
        .arg(x)
        .arg(y)
        .arg(width)
        .arg(height);
}

// A smooth picture: red grows to the right, green downwards, blue constant.
inline QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(255 * x / qMax(1, width - 1), 255 * y / qMax(1, height - 1), 90));
    }
    return image;
}

inline void send(QWidget* widget, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button,
                      buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

} // namespace ImageProcessingTest
