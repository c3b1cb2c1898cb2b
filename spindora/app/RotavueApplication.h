// The application object: keeps the project windows it opened and answers the desktop's requests
// to open a file. Lives on the user-interface thread for the whole run.
#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>

class ObjectMainWindow;

class RotavueApplication : public QApplication {
    Q_OBJECT
public:
    RotavueApplication(int& argc, char** argv);

    // The first window, or after it is gone the next one newObjectWindow made; null when none.
    ObjectMainWindow* mainWindow() const { return m_mainWindow; }
    // Makes window the main window and lists it among the windows.
    void setMainWindow(ObjectMainWindow* window);
    // Every open project window, the first one included, in the order they were made. When the
    // last one goes, the web-server window closes.
    QList<QObject*> windows() const { return m_windows; }

public slots:
    void removeWindow(QObject* window);
    ObjectMainWindow* newObjectWindow(const QString& filename = QString(), bool show = true, bool asTemplate = false);
    void clearMainWindow();
    void openSettings();
    void openFile();

protected:
    bool event(QEvent* e) override;

private:
    void addWindow(ObjectMainWindow* window);

    QList<QObject*> m_windows;
    ObjectMainWindow* m_mainWindow = nullptr;
};
