// Helpers of the project dialogs' tests: a project made from XML, and answering the message box
// a dialog is about to show.
#pragma once

#include "spindora/project/TwObjectProject.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace DialogTest {

// A project of columns x rows x states cells whose object element holds inner, from XML.
inline std::unique_ptr<TwObjectProject> project(int columns, int rows, int states, const QString& inner = QString())
{
    auto made = std::make_unique<TwObjectProject>();
    const QString xml = QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>%1</columns>"
                                       "<rows>%2</rows><states>%3</states></input>%4</object></rotavueconfig>")
                            .arg(columns)
                            .arg(rows)
                            .arg(states)
                            .arg(inner);
    if (made->setXml(xml) != 0)
        return nullptr;
    return made;
}

// Watches for the next message box (for at most 10 s) and presses its button; the texts of every
// box answered are appended to seen.
class MessageBoxAnswerer : public QObject {
public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton button) : m_button(button)
    {
        connect(&m_timer, &QTimer::timeout, this, &MessageBoxAnswerer::poll);
        m_timer.start(20);
    }
    QStringList seen;

private:
    void poll()
    {
        if (++m_polls > 500) {
            m_timer.stop();
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen << box->text();
        QAbstractButton* button = box->button(m_button);
        if (button)
            button->click();
        else
            box->reject();
    }
    QMessageBox::StandardButton m_button;
    QTimer m_timer;
    int m_polls = 0;
};

} // namespace DialogTest
