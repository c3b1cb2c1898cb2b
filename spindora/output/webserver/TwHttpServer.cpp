#include "spindora/output/webserver/TwHttpServer.h"

#include "spindora/output/webserver/TwHttpServerHandler.h"
#include "spindora/output/webserver/TwHttpWorker.h"
#include "spindora/output/webserver/WebServerLogging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <unistd.h>

namespace {

// Lines waiting for the log at most; beyond them lines are counted and dropped, so that a flood
// of requests cannot fill the memory with log text.
constexpr int kMaxQueuedLogLines = 1000;

const QHash<QString, QByteArray>& mimeTable()
{
    static const QHash<QString, QByteArray> table = {
        {QStringLiteral("txt"), "text/plain"},
        {QStringLiteral("glbr"), "text/plain"},
        {QStringLiteral("twt"), "text/plain"},
        {QStringLiteral("htm"), "text/html"},
        {QStringLiteral("html"), "text/html"},
        {QStringLiteral("xml"), "application/xml"},
        {QStringLiteral("js"), "application/javascript"},
        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("svg"), "image/svg+xml"},
        {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("jpe"), "image/jpeg"},
        {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("mp4"), "video/mp4"},
        {QStringLiteral("webm"), "video/webm"},
        {QStringLiteral("mov"), "video/quicktime"},
        {QStringLiteral("flv"), "video/x-flv"},
        {QStringLiteral("f4v"), "video/mp4"},
        {QStringLiteral("f4a"), "video/mp4"},
        {QStringLiteral("f4p"), "video/mp4"},
        {QStringLiteral("f4b"), "video/mp4"},
        {QStringLiteral("swf"), "application/x-shockwave-flash"},
        {QStringLiteral("pdf"), "application/pdf"},
        {QStringLiteral("kml"), "application/vnd.google-earth.kml+xml"},
        {QStringLiteral("kmz"), "application/vnd.google-earth.kmz"},
        {QStringLiteral("mp3"), "audio/mpeg"},
        {QStringLiteral("ogg"), "audio/ogg"},
        {QStringLiteral("manifest"), "text/cache-manifest"},
    };
    return table;
}

} // namespace

TwHttpServer::TwHttpServer(QObject* parent, const TwHttpServerLimits& limits) : QTcpServer(parent), m_limits(limits)
{
    m_clock.start();
    int workers = m_limits.workerThreads;
    if (workers <= 0)
        workers = qBound(2, QThread::idealThreadCount(), 4);
    const int perWorker = (qMax(1, m_limits.maxConnections) + workers - 1) / workers;
    for (int i = 0; i < workers; ++i)
        m_workers.push_back(std::make_unique<TwHttpWorker>(this, perWorker));
}

TwHttpServer::~TwHttpServer()
{
    close();
    // Joins the workers after their connections are closed; archives still shared by nobody go
    // with the map afterwards.
    m_workers.clear();
}

QString TwHttpServer::pathPrefix(const QString& path)
{
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5);
    const QByteArray text =
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QString::fromLatin1(text.left(8));
}

QString TwHttpServer::addBasePath(const QString& folder)
{
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        return QString();
    QString prefix;
    {
        std::lock_guard<std::mutex> lock(m_mapMutex);
        for (auto it = m_basePaths.cbegin(); it != m_basePaths.cend(); ++it)
            if (it.value() == folder)
                return it.key();
        prefix = pathPrefix(folder);
        m_basePaths.insert(prefix, folder);
        m_packages.remove(prefix);
    }
    log(QStringLiteral("New base path: ") + folder + QStringLiteral(" -> ") + prefix);
    return prefix;
}

QString TwHttpServer::addPackage(const QString& file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (file.isEmpty() || QDir::isRelativePath(file)
        || (suffix != QLatin1String("twpkg") && suffix != QLatin1String("zip")))
        return QString();
    QString prefix;
    {
        std::lock_guard<std::mutex> lock(m_mapMutex);
        for (auto it = m_basePaths.cbegin(); it != m_basePaths.cend(); ++it)
            if (it.value() == file) {
                prefix = it.key();
                break;
            }
    }
    const bool known = !prefix.isEmpty();
    if (!known)
        prefix = pathPrefix(file);
    log((known ? QStringLiteral("Updated package path: ") : QStringLiteral("New package path: ")) + file
        + QStringLiteral(" -> ") + prefix);

    auto archive = std::make_shared<ZipArchive>();
    if (archive->readFile(file) != ZipArchive::Ok)
        log(QStringLiteral("Package ") + file + QStringLiteral(": ") + archive->errorString());
    {
        std::lock_guard<std::mutex> lock(m_mapMutex);
        m_basePaths.insert(prefix, file);
        // A connection still sending from the old archive keeps it until it is done.
        m_packages.insert(prefix, std::move(archive));
    }
    return prefix;
}

QMap<QString, QString> TwHttpServer::basePaths() const
{
    std::lock_guard<std::mutex> lock(m_mapMutex);
    return m_basePaths;
}

QString TwHttpServer::basePath(const QString& prefix) const
{
    std::lock_guard<std::mutex> lock(m_mapMutex);
    return m_basePaths.value(prefix);
}

std::shared_ptr<const ZipArchive> TwHttpServer::package(const QString& prefix) const
{
    std::lock_guard<std::mutex> lock(m_mapMutex);
    return m_packages.value(prefix);
}

void TwHttpServer::addHandler(TwHttpServerHandler* handler)
{
    if (!handler)
        return;
    std::unique_lock<std::shared_mutex> lock(m_handlerMutex);
    if (!m_handlers.contains(handler))
        m_handlers.append(handler);
}

void TwHttpServer::removeHandler(TwHttpServerHandler* handler)
{
    std::unique_lock<std::shared_mutex> lock(m_handlerMutex);
    m_handlers.removeAll(handler);
}

bool TwHttpServer::callHandlers(bool post, QTcpSocket* socket, const QString& path,
                                QMap<QString, QString>& parameters)
{
    std::shared_lock<std::shared_mutex> lock(m_handlerMutex);
    for (TwHttpServerHandler* handler : qAsConst(m_handlers)) {
        if (post ? handler->handlePost(socket, path, parameters) : handler->handleGet(socket, path, parameters))
            return true;
    }
    return false;
}

QByteArray TwHttpServer::mimeType(const QString& suffix)
{
    return mimeTable().value(suffix);
}

void TwHttpServer::setSpeedLimit(int kilobytesPerSecond)
{
    m_speedLimit.store(qMax(0, kilobytesPerSecond));
}

qint64 TwHttpServer::throttle(qint64 wanted)
{
    const qint64 limit = qint64(m_speedLimit.load()) * 1000;
    std::lock_guard<std::mutex> lock(m_limiterMutex);
    const qint64 now = m_clock.elapsed();
    const qint64 elapsed = m_lastSendSet ? qMin<qint64>(now - m_lastSendTime, 1000) : 1000;
    if (limit == 0) {
        m_lastSendTime = now;
        m_lastSendSet = true;
        return wanted;
    }
    if (elapsed <= 0) {
        m_lastSendTime = now;
        m_lastSendSet = true;
        return 0;
    }
    // The clock never lags more than the one second that elapsed is capped at: after an idle
    // spell the next answers get one second's worth at once, not everything the idle time would
    // have allowed.
    if (m_lastSendSet && m_lastSendTime < now - 1000)
        m_lastSendTime = now - 1000;
    const qint64 allowance = elapsed * limit / 1000;
    if (allowance < wanted) {
        m_lastSendTime = now;
        m_lastSendSet = true;
        return allowance;
    }
    // The clock runs ahead by what this grant costs, so that the next wish waits for it.
    m_lastSendTime = (m_lastSendSet ? m_lastSendTime : now - 1000) + wanted * 1000 / limit;
    m_lastSendSet = true;
    return wanted;
}

int TwHttpServer::connectionCount() const
{
    int count = 0;
    for (const auto& worker : m_workers)
        count += worker->connectionCount();
    return count;
}

void TwHttpServer::log(const QString& line)
{
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        if (m_logLines.size() >= kMaxQueuedLogLines) {
            ++m_droppedLogLines;
            return;
        }
        m_logLines.append(line);
    }
    if (!m_logFlushQueued.exchange(true))
        QMetaObject::invokeMethod(this, "flushLog", Qt::QueuedConnection);
}

void TwHttpServer::flushLog()
{
    m_logFlushQueued.store(false);
    QStringList lines;
    int dropped = 0;
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        lines.swap(m_logLines);
        std::swap(dropped, m_droppedLogLines);
    }
    for (const QString& line : qAsConst(lines))
        emit logMsg(line);
    if (dropped > 0)
        emit logMsg(QStringLiteral("(%1 more lines not shown)").arg(dropped));
}

void TwHttpServer::incomingConnection(qintptr socketDescriptor)
{
    // The worker with the fewest connections takes it.
    TwHttpWorker* target = nullptr;
    for (const auto& worker : m_workers)
        if (!target || worker->connectionCount() < target->connectionCount())
            target = worker.get();
    if (!target) {
        ::close(int(socketDescriptor));
        return;
    }
    target->addConnection(socketDescriptor);
}
