// The working folder set for a while, as a program started from another folder has it: the paths
// a user types relative to it resolve there.
#pragma once

#include <QDir>
#include <QString>

// Makes folder the working folder for the life of the object.
class WorkingFolder {
public:
    explicit WorkingFolder(const QString& folder)
        : m_previous(QDir::currentPath())
        , m_entered(QDir::setCurrent(folder))
    {
    }
    ~WorkingFolder() { QDir::setCurrent(m_previous); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    bool entered() const { return m_entered; }

private:
    QString m_previous;
    bool m_entered;
};
