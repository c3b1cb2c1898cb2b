// A modal progress window with up to five nested lines (a label and a bar each) and a Cancel
// button. The caller creates the dialog, passes currentProgress() down as the operation's
// TwProgress, and deletes the dialog when the operation returns; the operation hands
// subProgress() of its line to a nested operation, which gets the next line.
//
// The window appears only after 100 ms, and only once events are processed: the lines process
// the application's pending events on start() and at most every 100 ms of setValue(), so that
// the window repaints and Cancel can be pressed. Operations must tolerate re-entrant events at
// those points. GUI thread only.
//
// The operation runs a method of the widget the dialog was made for (its parent), and the dialog
// is on that method's stack: while the dialog exists, a deferred deletion of its parent or of any
// widget holding it (a window closed with delete-on-close, deleteLater) waits until the dialog is
// gone, and then happens once control is back in the event loop of the operation's caller.
// Deleting one of them directly while the dialog exists remains an error.
//
// The dialogs that exist are known (running()). Escape hides a dialog without cancelling, and its
// operation goes on processing events, so the windows answer meanwhile: a window that is about to
// close, or to lose what it shows, asks whether an operation runs in it, cancels it as Cancel does
// and waits until it is over (whenGone()) rather than delete a widget with the operation on its
// stack.
#pragma once

#include "spindora/core/TwProgress.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class TwProgressDialog;

// One line of a TwProgressDialog. Its cancel state is the dialog's, and errors become a warning
// box of the dialog that the user must close before the operation goes on.
class TwProgressDialogSub : public TwProgress {
    Q_OBJECT
public:
    // The label and the bar become child widgets of dialog. A line without a dialog has no
    // widgets and behaves like the base class.
    TwProgressDialogSub(int level, TwProgressDialog* dialog);
    ~TwProgressDialogSub() override;

    // The bar's maximum becomes maximum * passCount(); the pass count is read only here.
    void setMaximum(int maximum) override;
    // The label shows title + "</br>" + text, or the text alone when there is no title.
    void setText(const QString& text) override;
    bool isCancelled() const override;
    void setCancelled(bool cancelled) override;
    // The bar shows value + offset(). Processes pending events when more than 100 ms passed since
    // the last processing; never before the first start().
    void setValue(int value) override;
    // Shows the line, sets the value to 0 and processes pending events.
    void start() override;
    // Hides the line, except line 0, which stays visible.
    void finish() override;
    void error(const QString& message) override;
    // The dialog's next line, or null after the last line or without a dialog.
    TwProgress* subProgress() override;

    int level() const { return m_level; }
    QLabel* label() const { return m_label; }
    QProgressBar* progressBar() const { return m_bar; }

private:
    void processEvents();

    // Invalid until the first start(); restarted at every event processing.
    QElapsedTimer m_sinceEvents;
    QProgressBar* m_bar = nullptr;
    QLabel* m_label = nullptr;
    int m_level;
    TwProgressDialog* m_dialog;
};

class TwProgressDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int LineCount = 5;

    explicit TwProgressDialog(QWidget* parent = nullptr);
    ~TwProgressDialog() override;

    // The line at the current level (always the first line), or null.
    TwProgressDialogSub* currentProgress() const;
    // The line at that level, or null when there is none.
    TwProgressDialogSub* line(int level) const;

    // The flag is never reset: a new operation needs a new dialog.
    virtual bool isCancelled() const;
    virtual void setCancelled(bool cancelled);
    // A modal warning box with the message and an OK button; returns when it is closed.
    virtual void showError(const QString& message);
    // Whether the show timer has shown the window (the user may have closed it since).
    bool hasBeenShown() const { return m_shown; }

    // Every dialog that exists now, each with its operation running, in the order they were made
    // (an operation's dialog before those of the operations it runs).
    static QList<TwProgressDialog*> running();
    // Whether the dialog was made for window or for a widget in it (its parent chain holds window).
    bool belongsTo(const QWidget* window) const;
    // Calls action from the event loop once every dialog of dialogs is gone and control is back in
    // the event loop of the caller of the operation that ended last: the moment the deferred
    // deletions held back by them happen. Nothing is called when context is gone by then. With no
    // dialogs, action is called from the event loop.
    static void whenGone(const QList<TwProgressDialog*>& dialogs, QObject* context, std::function<void()> action);

public slots:
    void cancelPressed();

protected:
    void timerEvent(QTimerEvent* event) override;
    // Holds back the deferred deletions of the widgets it lies in.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The widgets whose deferred deletion was held back, deleted once this dialog is gone.
    QList<QPointer<QObject>> m_heldBack;
    bool m_cancelled = false;
    // Set by the first tick of the show timer, which shows the window.
    bool m_shown = false;
    int m_currentLevel = 0;
    std::vector<std::unique_ptr<TwProgressDialogSub>> m_lines;
    int m_showTimerId = 0;
};
