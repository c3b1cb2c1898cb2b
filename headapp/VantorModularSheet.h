// The program's only top-level window: a modal dialog with one tab per page. It is also the host
// window of the device bus. The bus threads post their notifications to it: Post puts the message
// into a queue of the sheet (under a std::mutex, so that the hand-over is one the thread sanitiser
// follows) and, when the queue was empty, asks Qt's event loop for a drain; it never waits for the
// user-interface thread. There the sheet passes 32769 to 32773 on, unchanged and in order, to every
// page shown so far; a page shown later misses the earlier ones. 32774 (device data) has no
// receiver: its bytes are freed with the queue entry.
//
// Changing tabs calls OnKillActive on the page left, then OnSetActive on the page entered.
// Closing the sheet first asks every page (OnQueryClose; the Auto page asks the user while a
// recording runs), then runs the active page's OnKillActive, so that the values on the visible
// page are kept. Escape never closes the sheet: a key pressed by mistake must not end a recording. The key table of the manual page (Left, Right, Up, Down, Space and Ctrl with the
// arrows) is a set of sheet shortcuts that deliver commands 32772 to 32780 to the active page;
// text fields keep the keys they edit with (a line edit's Left, Right and Space), since Qt offers
// the key to the focused field before it treats it as a shortcut. Key releases that reach the
// sheet go to the active page's OnKeyUp.
//
// The sheet does not own its pages; it gives them back (without a parent) when it is destroyed.
#pragma once

#include "platform/hostwindow.h"

#include <QDialog>
#include <QRect>
#include <QVector>
#include <deque>
#include <mutex>

class CVantorPage;
class QTabWidget;

class CVantorModularSheet : public QDialog, public platform::HostWindow {
    Q_OBJECT

public:
    enum Command {
        ID_LEFT = 32772,
        ID_RIGHT,
        ID_UP,
        ID_DOWN,
        ID_SPACE,
        ID_CTRL_LEFT,
        ID_CTRL_RIGHT,
        ID_CTRL_UP,
        ID_CTRL_DOWN,
    };

    CVantorModularSheet(const QString& caption, QWidget* parent, int firstPage);
    ~CVantorModularSheet() override;

    void AddPage(CVantorPage* page);
    int GetPageCount() const { return m_pages.size(); }
    CVantorPage* GetPage(int index) const;
    CVantorPage* GetActivePage() const;
    int GetActiveIndex() const { return m_activeIndex; }
    bool SetActivePage(int index);
    QTabWidget* TabWidget() const { return m_tabs; }

    // Dialog units to pixels from the dialog's font, as on the desktop the pages were laid out
    // for: horizontal units are a quarter of the average character width, vertical units an
    // eighth of the font height.
    QRect MapDialogRect(const QRect& dialogUnits) const;

    // As a desktop message queue: a full queue refuses further messages.
    static constexpr size_t kQueueCapacity = 10000;

    // From any thread; never blocks. False when the queue is full.
    bool Post(platform::HostMessage message) override;
    using platform::HostWindow::Post;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    Q_INVOKABLE void DrainBusQueue();
    void OnInitDialog();
    void OnTabChanged(int index);
    void ForwardToPages(const platform::HostMessage& message);

    QTabWidget* m_tabs = nullptr;
    QVector<CVantorPage*> m_pages;
    int m_firstPage = 0;
    int m_activeIndex = -1;
    bool m_initialised = false;
    bool m_switching = false;

    std::mutex m_queueMutex;  // guards m_busQueue, filled by the bus threads
    std::deque<platform::HostMessage> m_busQueue;
};
