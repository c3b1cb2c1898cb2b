// The head software's files for the "vantor" turntable script, whose head-control object opens the
// table through the head control library: a documents folder of the test's own, which the library
// finds through $XDG_CONFIG_HOME/user-dirs.dirs, holding the assembly description of the simulated
// turntable (tools/simhead/turntable.asm, as kelvarhead.asm) and a settings file.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace VantorTest {

// Settings for the simulated turntable on a COM number: only bus ids 0 and 1 are asked for (the
// library's default asks 32, each for a second), the camera times short.
inline QByteArray turntableSettings(unsigned comNumber, int maxDeviceId = 1)
{
    return QStringLiteral("comPort = %1\n"
                          "maxDeviceId = %2\n"
                          "preShotTime = 0.05\n"
                          "exposureTime = 0.1\n"
                          "recoverTime = 0\n")
        .arg(comNumber)
        .arg(maxDeviceId)
        .toLatin1();
}

// For as long as it lives, the library reads its settings and the turntable's assembly from a
// folder of its own; XDG_CONFIG_HOME is put back afterwards. The folder stays when the test failed.
class Home {
public:
    explicit Home(const QByteArray& settings)
        : m_previous(qgetenv("XDG_CONFIG_HOME"))
        , m_hadPrevious(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        const QString config = m_dir.filePath(QStringLiteral("config"));
        const QString documents = m_dir.filePath(QStringLiteral("Documents"));
        if (!QDir().mkpath(config) || !QDir().mkpath(headFolder()))
            return;
        m_ok = write(config + QStringLiteral("/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n")
            && QFile::copy(QStringLiteral(SIMHEAD_TURNTABLE_ASM), headFolder() + QStringLiteral("/kelvarhead.asm"))
            && (settings.isNull() || write(headFolder() + QStringLiteral("/settings.cfg"), settings));
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
    }
    ~Home()
    {
        if (m_hadPrevious)
            qputenv("XDG_CONFIG_HOME", m_previous);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;

    bool isValid() const { return m_dir.isValid() && m_ok; }
    // Documents/VANTORmodular.
    QString headFolder() const { return m_dir.filePath(QStringLiteral("Documents/VANTORmodular")); }
    void keep() { m_dir.setAutoRemove(false); }

    static bool write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()
            && file.flush();
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
    bool m_ok = false;
};

} // namespace VantorTest
