// Writes HTTP requests as the clients of the local web server send them: a browser's GET and HEAD,
// ranges, the capture page's form POST, and the odd shapes our tests send. For the fuzz seeds.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace RequestWriter {

using Headers = QList<QPair<QByteArray, QByteArray>>;

inline QByteArray request(const QByteArray& method, const QByteArray& target, const Headers& headers,
                          const QByteArray& body = QByteArray(), const QByteArray& version = "HTTP/1.1",
                          const QByteArray& lineEnd = "\r\n")
{
    QByteArray text = method + ' ' + target + ' ' + version + lineEnd;
    for (const auto& header : headers)
        text += header.first + ": " + header.second + lineEnd;
    if (!body.isEmpty())
        text += "Content-Length: " + QByteArray::number(body.size()) + lineEnd;
    text += lineEnd;
    return text + body;
}

inline Headers browserHeaders()
{
    return {{"Host", "127.0.0.1:8080"},
            {"User-Agent", "Mozilla/5.0 (X11; Linux x86_64)"},
            {"Accept", "text/html,application/xhtml+xml,*/*;q=0.8"},
            {"Accept-Language", "de,en-US;q=0.7"},
            {"Connection", "keep-alive"}};
}

} // namespace RequestWriter
