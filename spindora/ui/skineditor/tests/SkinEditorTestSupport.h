// What the skin editor's tests share: a main that gives each test program a home of its own (so
// settings, skin folder and auto-backups never meet another program's), the prompt recorder that
// answers the editor's boxes and file dialogs, and small helpers on the window.
#pragma once

#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/ui/skineditor/DialogSkin2.h"
#include "spindora/ui/skineditor/SkinModel2.h"

#include <QAction>
#include <QApplication>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QQueue>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

// A QTEST_MAIN with HOME in a fresh folder, the program's settings format and names, the
// standard paths in test mode and the context sharing the live preview's web engine needs.
#define SKINEDITOR_TEST_MAIN(TestClass)                                                                                \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        QTemporaryDir home;                                                                                            \
        qputenv("HOME", home.path().toLocal8Bit());                                                                    \
        useSettingsFormat();                                                                                           \
        /* The live preview's web engine shares its GL contexts; set before the application. */                       \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                                   \
        QApplication app(argc, argv);                                                                                  \
        app.setOrganizationName(QStringLiteral("DrHaldor"));                                                           \
        app.setApplicationName(QStringLiteral(#TestClass));                                                            \
        QStandardPaths::setTestModeEnabled(true);                                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

namespace SkinEditorTest {

// Answers every prompt from a queue and records what was asked. A prompt with no answer left is
// cancelled (Cancel for a box, no file for a dialog) and counted as unexpected.
class PromptRecorder {
public:
    PromptRecorder()
        : m_scope([this](const TwPrompt::Request& request) { return answer(request); })
    {
    }

    void answerButton(QMessageBox::StandardButton button) { m_answers.enqueue(TwPrompt::Answer::withButton(button)); }
    void answerFile(const QString& file) { m_answers.enqueue(TwPrompt::Answer::withFiles({file})); }
    void answerCancel() { m_answers.enqueue(TwPrompt::Answer::cancelled()); }

    QList<TwPrompt::Request> asked;
    int unexpected = 0;
    int pending() const { return m_answers.size(); }
    QList<TwPrompt::Kind> kinds() const
    {
        QList<TwPrompt::Kind> list;
        for (const TwPrompt::Request& request : asked)
            list << request.kind;
        return list;
    }

private:
    TwPrompt::Answer answer(const TwPrompt::Request& request)
    {
        asked << request;
        if (m_answers.isEmpty()) {
            ++unexpected;
            return request.isBox() ? TwPrompt::Answer::withButton(QMessageBox::Cancel) : TwPrompt::Answer::cancelled();
        }
        return m_answers.dequeue();
    }

    QQueue<TwPrompt::Answer> m_answers;
    TwPromptHandlerScope m_scope;
};

// The window's action with this text (mnemonics and all) anywhere in its menus; null when none.
inline QAction* findAction(QWidget* window, const QString& text)
{
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The submenu with this title.
inline QMenu* findMenu(QWidget* window, const QString& title)
{
    for (QMenu* menu : window->findChildren<QMenu*>()) {
        if (menu->title() == title)
            return menu;
    }
    return nullptr;
}

// The title as the window system shows it.
inline QString shownTitle(const QWidget* window)
{
    QString title = window->windowTitle();
    return title.replace(QStringLiteral("[*]"), window->isWindowModified() ? QStringLiteral("*") : QString());
}

// Calls a private slot of the window by name.
inline void invoke(QObject* object, const char* slot)
{
    QVERIFY2(QMetaObject::invokeMethod(object, slot, Qt::DirectConnection), slot);
}

} // namespace SkinEditorTest
