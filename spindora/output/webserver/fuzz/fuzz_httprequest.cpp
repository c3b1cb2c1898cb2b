// Feeds arbitrary bytes to the request reader, in pieces of the size the first byte gives (0: all
// at once). Whatever it accepts must hold what it promises: a known method, an origin-form target,
// a body of exactly the declared length within the limits; whatever it refuses must carry one of
// its statuses. The same request fed whole must read the same. The path, form and query decoders
// and the byte ranges must hold their bounds on what it hands on.
#include "spindora/core/fuzz/TwFuzzLog.h"
#include "spindora/output/webserver/TwHttpRequest.h"
#include "spindora/output/webserver/TwWebServerPages.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TwFuzz::silenceLog();
    if (size == 0)
        return 0;
    const int piece = data[0];
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), int(size - 1));

    TwHttpRequestParser::Limits limits;
    limits.maxHeaderBytes = 4096;
    limits.maxHeaderLines = 20;
    limits.maxBodyBytes = 8192;
    TwHttpRequestParser parser(limits);
    TwHttpRequestParser::State state = parser.state();
    if (piece == 0) {
        state = parser.feed(bytes);
    } else {
        for (int at = 0; at < bytes.size(); at += piece)
            state = parser.feed(bytes.constData() + at, qMin(piece, bytes.size() - at));
    }
    TwHttpRequestParser whole(limits);
    check(whole.feed(bytes) == state);
    check(whole.errorStatus() == parser.errorStatus());

    if (state == TwHttpRequestParser::Failed) {
        const int status = parser.errorStatus();
        check(status == 400 || status == 413 || status == 431 || status == 501);
        return 0;
    }
    const TwHttpRequest& request = parser.request();
    if (state == TwHttpRequestParser::ReadingHeader)
        return 0;
    check(request.method == "GET" || request.method == "HEAD" || request.method == "POST");
    check(request.target.startsWith('/'));
    check(request.version == "HTTP/1.0" || request.version == "HTTP/1.1");
    check(request.headers.size() <= limits.maxHeaderLines);
    check(request.contentLength >= 0 && request.contentLength <= limits.maxBodyBytes);
    check(request.body.size() <= request.contentLength);
    if (state == TwHttpRequestParser::Complete) {
        check(request.body.size() == request.contentLength);
        check(request.body == whole.request().body);
    }

    QString path;
    if (TwHttpRequestParser::decodePath(request.rawPath, &path)) {
        check(!path.contains(QChar(0)));
        check(path.startsWith(QLatin1Char('/')));
        // Links made of the decoded names are always percent-encoded plain text.
        const QString link = TwWebServerPages::entryLink(QStringLiteral("/p"), path.mid(1));
        for (const QChar c : link)
            check(c.unicode() > 0x20 && c.unicode() < 0x7f && c != QLatin1Char('"') && c != QLatin1Char('<'));
    }
    TwHttpRequestParser::decodeForm(request.body);
    TwHttpRequestParser::decodeQuery(request.query);

    const TwByteRange range = TwByteRange::parse(request.range);
    for (const qint64 fileSize : {qint64(0), qint64(1), qint64(1000), qint64(5000000000)}) {
        qint64 start = -1;
        qint64 end = -1;
        const int result = range.resolve(fileSize, &start, &end);
        check(result >= -1 && result <= 1);
        if (result == 1)
            check(start >= 0 && start <= end && end < fileSize);
    }
    return 0;
}
