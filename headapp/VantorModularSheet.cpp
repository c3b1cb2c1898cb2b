/*
 * Runs a tabbed dialog that stands between the bus threads, the keyboard and the pages. Bus
 * messages enter through Post on the sender's thread, wait in m_busQueue under its mutex, and are
 * copied to the pages on the dialog's own thread. Commands and key releases go to the page at
 * m_activeIndex. The first showEvent sizes the window and activates the starting page, so the
 * pages have to be added by then; from there on OnTabChanged moves the active index, and the page
 * being left can refuse.
 */
#include "headapp/VantorModularSheet.h"

#include "headapp/VantorPage.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

using vantormodular::BusEvent;

CVantorModularSheet::CVantorModularSheet(const QString& caption, QWidget* parent, int firstPage)
    : QDialog(parent), m_firstPage(firstPage)
{
    setWindowTitle(caption);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("pages"));
    // One row of tabs that scrolls, never several rows.
    m_tabs->setUsesScrollButtons(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    connect(m_tabs, &QTabWidget::currentChanged, this, &CVantorModularSheet::OnTabChanged);

    static const struct {
        int key;
        int command;
    } kKeys[] = {
        {Qt::Key_Left, ID_LEFT},
        {Qt::Key_Right, ID_RIGHT},
        {Qt::Key_Up, ID_UP},
        {Qt::Key_Down, ID_DOWN},
        {Qt::Key_Space, ID_SPACE},
        {Qt::CTRL | Qt::Key_Left, ID_CTRL_LEFT},
        {Qt::CTRL | Qt::Key_Right, ID_CTRL_RIGHT},
        {Qt::CTRL | Qt::Key_Up, ID_CTRL_UP},
        {Qt::CTRL | Qt::Key_Down, ID_CTRL_DOWN},
    };
    for (const auto& entry : kKeys) {
        auto* shortcut = new QShortcut(QKeySequence(entry.key), this);
        const int command = entry.command;
        // The active page is looked up when the key is pressed, not here, so one shortcut serves
        // whichever tab is in front and does nothing while no page is active.
        connect(shortcut, &QShortcut::activated, this, [this, command] {
            if (CVantorPage* page = GetActivePage())
                page->OnCommand(command);
        });
    }
    Enlist();
}

CVantorModularSheet::~CVantorModularSheet()
{
    Retire();
    // The pages belong to the start-up: take them out of the tab widget before it deletes them.
    disconnect(m_tabs, nullptr, this, nullptr);
    // removeTab can make another tab current. With the signal still connected, OnTabChanged would
    // then call OnKillActive and OnSetActive on pages in the middle of the destruction.
    for (CVantorPage* page : m_pages) {
        const int index = m_tabs->indexOf(page);
        if (index >= 0)
            m_tabs->removeTab(index);
        // removeTab leaves the page a child of the tab widget's inner stack, which would delete
        // it; clearing the parent is what hands it back.
        page->setParent(nullptr);
    }
}

void CVantorModularSheet::AddPage(CVantorPage* page)
{
    Q_ASSERT(page);
    if (!page)
        return;
    // m_pages and the tabs grow together, so that a tab index is also the index for GetPage.
    m_pages.append(page);
    const QSignalBlocker blocker(m_tabs);  // pages become active only once the sheet runs
    m_tabs->addTab(page, page->Caption());
}

CVantorPage* CVantorModularSheet::GetPage(int index) const
{
    return index >= 0 && index < m_pages.size() ? m_pages[index] : nullptr;
}

CVantorPage* CVantorModularSheet::GetActivePage() const
{
    return GetPage(m_activeIndex);
}

// Before the first show the index is only remembered, and true means that such a page exists.
// Later the change runs through OnTabChanged at once, and false can also mean that the page being
// left refused.
bool CVantorModularSheet::SetActivePage(int index)
{
    if (!GetPage(index))
        return false;
    if (!m_initialised) {
        m_firstPage = index;
        return true;
    }
    m_tabs->setCurrentIndex(index);
    return m_activeIndex == index;
}

QRect CVantorModularSheet::MapDialogRect(const QRect& dialogUnits) const
{
    const QFontMetrics metrics(font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The 52 letters over 26 give twice the average width, and adding 1 before halving rounds it:
    // 390 pixels give 15, then 16 / 2 = 8 for an average of 7.5.
    const int baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    const int baseY = metrics.height();
    auto x = [baseX](int units) { return units * baseX / 4; };
    auto y = [baseY](int units) { return units * baseY / 8; };
    // QRect's right and bottom are the last pixels inside, hence the - 1. With baseX 8, left 2 and
    // width 166 give pixels 4 to 335, a width of 332.
    return QRect(QPoint(x(dialogUnits.left()), y(dialogUnits.top())),
                 QPoint(x(dialogUnits.left() + dialogUnits.width()) - 1, y(dialogUnits.top() + dialogUnits.height()) - 1));
}

bool CVantorModularSheet::Post(platform::HostMessage message)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_busQueue.size() >= kQueueCapacity)
            return false;
        // Read before the push: a queue that already holds something has a drain on its way, which
        // will take this message too.
        wake = m_busQueue.empty();
        m_busQueue.push_back(std::move(message));
    }
    // One queued call drains everything that arrives until it runs. Named by string, so that Qt
    // makes the call event itself.
    if (wake)
        QMetaObject::invokeMethod(this, "DrainBusQueue", Qt::QueuedConnection);
    return true;
}

void CVantorModularSheet::DrainBusQueue()
{
    std::deque<platform::HostMessage> messages;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // The swap keeps the lock short and leaves an empty queue. A message posted while the loop
        // below runs therefore asks for a drain of its own.
        messages.swap(m_busQueue);
    }
    for (const platform::HostMessage& message : messages)
        ForwardToPages(message);
}

void CVantorModularSheet::ForwardToPages(const platform::HostMessage& message)
{
    if (message.message < platform::WM_DEVICE_STATE || message.message > platform::WM_PORT_TRANS_OFF)
        return;  // 32774: nobody takes device data; the event frees its bytes
    for (CVantorPage* page : m_pages) {
        if (!page->WasShown())
            continue;
        // Each page needs its own event, since Qt deletes a posted event after delivering it.
        // Posting also keeps the pages' handlers out of this loop.
        platform::HostMessage copy;
        copy.message = message.message;
        copy.wParam = message.wParam;
        copy.lParam = message.lParam;
        QCoreApplication::postEvent(page, new BusEvent(std::move(copy)));
    }
}

void CVantorModularSheet::showEvent(QShowEvent* event)
{
    // A dialog can be shown again after being hidden; only the first time may set the size and the
    // starting tab.
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CVantorModularSheet::OnInitDialog()
{
    m_initialised = true;
    setWindowIcon(QIcon(QStringLiteral(":/vantormodular/icons/128.png")));
    // The sheet's size from the dialog units of its layout; the tabs fill it less a small margin.
    const QRect tabs = MapDialogRect(QRect(QPoint(2, 2), QPoint(167, 166)));
    const QRect sheet = MapDialogRect(QRect(QPoint(0, 0), QPoint(171, 186)));
    // With baseX 8 and baseY 16 the tabs end at 335 and 333 and the sheet at 343 and 373: margins
    // of 4, 4, 8 and 40 in a window of 344 by 374.
    layout()->setContentsMargins(tabs.left(), tabs.top(), qMax(0, sheet.right() - tabs.right()),
                                 qMax(0, sheet.bottom() - tabs.bottom()));
    resize(sheet.width(), sheet.height());

    const int first = GetPage(m_firstPage) ? m_firstPage : 0;
    if (m_tabs->currentIndex() != first) {
        const QSignalBlocker blocker(m_tabs);
        m_tabs->setCurrentIndex(first);
    }
    // Qt sends no signal when the first tab is already current, so the change is made by a direct
    // call. With -1 no page counts as left, and OnKillActive is skipped.
    m_activeIndex = -1;
    OnTabChanged(first);
}

void CVantorModularSheet::OnTabChanged(int index)
{
    if (m_switching || index == m_activeIndex || !GetPage(index))
        return;
    // Turns away nested calls, such as the one set off by moving the tab back after a refusal.
    m_switching = true;
    CVantorPage* left = GetActivePage();
    if (left && !left->OnKillActive()) {
        // The page keeps the focus, as a property page that refuses to be left does.
        m_tabs->setCurrentIndex(m_activeIndex);
        m_switching = false;
        return;
    }
    // Set only after the old page has agreed, and before OnSetActive, so that GetActivePage
    // already gives the entered page there.
    m_activeIndex = index;
    GetPage(index)->OnSetActive();
    m_switching = false;
}

void CVantorModularSheet::done(int result)
{
    // All pages are asked before anything changes, so one refusal leaves the sheet as it was.
    for (CVantorPage* page : m_pages) {
        if (!page->OnQueryClose())
            return;  // the window's close event is then ignored too, since the sheet stays visible
    }
    // The result is not used here: only OnQueryClose can keep the sheet open.
    if (CVantorPage* page = GetActivePage())
        page->OnKillActive();
    QDialog::done(result);
}

void CVantorModularSheet::keyPressEvent(QKeyEvent* event)
{
    // A dialog takes Escape for Cancel; this one closes by its Close button or the window's.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CVantorModularSheet::keyReleaseEvent(QKeyEvent* event)
{
    if (CVantorPage* page = GetActivePage()) {
        page->OnKeyUp(event->key());
        event->accept();
        return;
    }
    QDialog::keyReleaseEvent(event);
}
