#include "spindora/core/widgets/TwProgressDialog.h"

#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/core/widgets/WidgetsLogging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <limits>

namespace {

// The interval of the show timer and the least time between two event processings of a line.
constexpr int kIntervalMs = 100;

// The dialogs that exist, in the order they were made. GUI thread only.
QList<TwProgressDialog*>& liveDialogs()
{
    static QList<TwProgressDialog*> dialogs;
    return dialogs;
}

// Calls action (unless context is gone by then) once control is back in the event loop that runs
// now, or, where a progress dialog processes events there, once that dialog's operation is over as
// well: when a deferred deletion posted now comes. Qt 5 drops a second deleteLater of an object
// whose first one was held back, so a messenger of its own carries the moment.
void whenBackInLoop(QObject* context, std::function<void()> action)
{
    auto* messenger = new QObject;
    QObject::connect(messenger, &QObject::destroyed, context, std::move(action));
    messenger->deleteLater();
}

// Deletes object as a deferred deletion does, once control is back in the event loop of the caller
// (or, where another progress dialog in it still runs, once that one is gone too), delivering the
// deletion itself.
void deleteWhenBackInLoop(QObject* object)
{
    whenBackInLoop(object, [object] {
        QDeferredDeleteEvent deletion;
        QCoreApplication::sendEvent(object, &deletion);
    });
}

} // namespace

TwProgressDialogSub::TwProgressDialogSub(int level, TwProgressDialog* dialog)
    : m_level(level)
    , m_dialog(dialog)
{
    if (!dialog)
        return;
    m_label = new QLabel(QStringLiteral("-"), dialog);
    m_bar = new QProgressBar(dialog);
    m_bar->setMaximum(100);
    m_bar->setValue(0);
}

// The label and the bar belong to the dialog, which deletes them after its lines.
TwProgressDialogSub::~TwProgressDialogSub() = default;

void TwProgressDialogSub::setMaximum(int maximum)
{
    TwProgress::setMaximum(maximum);
    if (!m_bar)
        return;
    const qint64 steps = qint64(maximum) * passCount();
    m_bar->setMaximum(int(qBound<qint64>(std::numeric_limits<int>::min(), steps, std::numeric_limits<int>::max())));
}

void TwProgressDialogSub::setText(const QString& text)
{
    TwProgress::setText(text);
    const QString shown = title().isEmpty() ? text : title() + QStringLiteral("</br>") + text;
    if (m_label)
        m_label->setText(shown);
    qCDebug(lcWidgets) << "Progress:" << shown;
}

bool TwProgressDialogSub::isCancelled() const
{
    return m_dialog ? m_dialog->isCancelled() : TwProgress::isCancelled();
}

void TwProgressDialogSub::setCancelled(bool cancelled)
{
    if (m_dialog)
        m_dialog->setCancelled(cancelled);
    else
        TwProgress::setCancelled(cancelled);
}

void TwProgressDialogSub::setValue(int value)
{
    TwProgress::setValue(value);
    if (m_bar)
        m_bar->setValue(value + offset());
    if (m_sinceEvents.isValid() && m_sinceEvents.elapsed() > kIntervalMs)
        processEvents();
}

void TwProgressDialogSub::start()
{
    if (m_label)
        m_label->show();
    if (m_bar)
        m_bar->show();
    setValue(0);
    processEvents();
}

void TwProgressDialogSub::finish()
{
    if (m_level <= 0)
        return;
    if (m_label)
        m_label->hide();
    if (m_bar)
        m_bar->hide();
}

void TwProgressDialogSub::error(const QString& message)
{
    if (m_dialog)
        m_dialog->showError(message);
    else
        TwProgress::error(message);
}

TwProgress* TwProgressDialogSub::subProgress()
{
    return m_dialog ? m_dialog->line(m_level + 1) : nullptr;
}

void TwProgressDialogSub::processEvents()
{
    m_sinceEvents.start();
    QCoreApplication::processEvents();
}

TwProgressDialog::TwProgressDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(parent && parent->isVisible() ? Qt::WindowModal : Qt::ApplicationModal);
    setWindowTitle(tr("Progress"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &TwProgressDialog::cancelPressed);

    auto* layout = new QVBoxLayout;
    for (int level = 0; level < LineCount; ++level) {
        auto line = std::make_unique<TwProgressDialogSub>(level, this);
        if (level > 0) {
            line->label()->hide();
            line->progressBar()->hide();
        }
        layout->addWidget(line->label());
        layout->addWidget(line->progressBar());
        m_lines.push_back(std::move(line));
    }
    layout->addStretch();
    layout->addWidget(buttons);
    setLayout(layout);

    m_showTimerId = startTimer(kIntervalMs);
    for (QObject* holder = parent; holder; holder = holder->parent())
        holder->installEventFilter(this);
    liveDialogs().append(this);
}

// The lines go first; their labels and bars are deleted with the dialog's other children.
TwProgressDialog::~TwProgressDialog()
{
    liveDialogs().removeOne(this);
    for (const QPointer<QObject>& holder : qAsConst(m_heldBack)) {
        if (holder)
            deleteWhenBackInLoop(holder);
    }
}

bool TwProgressDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::DeferredDelete) {
        if (!m_heldBack.contains(watched))
            m_heldBack.append(watched);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QList<TwProgressDialog*> TwProgressDialog::running()
{
    return liveDialogs();
}

bool TwProgressDialog::belongsTo(const QWidget* window) const
{
    if (!window)
        return false;
    for (const QObject* holder = parent(); holder; holder = holder->parent()) {
        if (holder == window)
            return true;
    }
    return false;
}

void TwProgressDialog::whenGone(const QList<TwProgressDialog*>& dialogs, QObject* context, std::function<void()> action)
{
    if (dialogs.isEmpty()) {
        QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
        return;
    }
    // The dialogs lie on one stack, so the last one to go is the operation lowest on it.
    auto remaining = std::make_shared<int>(dialogs.size());
    for (TwProgressDialog* dialog : dialogs) {
        connect(dialog, &QObject::destroyed, context, [remaining, context, action] {
            // Run from the event loop after that.
            if (--*remaining == 0)
                whenBackInLoop(context, [context, action] { QMetaObject::invokeMethod(context, action, Qt::QueuedConnection); });
        });
    }
}

TwProgressDialogSub* TwProgressDialog::currentProgress() const
{
    return line(m_currentLevel);
}

TwProgressDialogSub* TwProgressDialog::line(int level) const
{
    if (level < 0 || level >= int(m_lines.size()))
        return nullptr;
    return m_lines[size_t(level)].get();
}

bool TwProgressDialog::isCancelled() const
{
    return m_cancelled;
}

void TwProgressDialog::setCancelled(bool cancelled)
{
    m_cancelled = cancelled;
}

void TwProgressDialog::showError(const QString& message)
{
    TwPrompt::warning(this, windowTitle(), message, QMessageBox::Ok, QMessageBox::Ok);
}

void TwProgressDialog::cancelPressed()
{
    setCancelled(true);
}

void TwProgressDialog::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_showTimerId) {
        QDialog::timerEvent(event);
        return;
    }
    // Only the first tick counts: a window the user closed stays closed.
    killTimer(m_showTimerId);
    m_showTimerId = 0;
    m_shown = true;
    show();
}
