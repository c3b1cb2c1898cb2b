#pragma once
// Deletes every top-level window of one class, as a test's cleanup does between functions. The
// list is made first: a window takes its own windows with it, which guarded pointers then skip.

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

template <class Window>
void deleteTopLevelWindows()
{
    QList<QPointer<Window>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Window*>(widget))
            windows.append(window);
    }
    for (const QPointer<Window>& window : windows)
        delete window.data();
}
