// Writes the seed corpus of the request reader fuzzer: the requests of RequestWriter.h, one file
// each. The first byte of every seed is the piece size the harness feeds the reader with.
#include "spindora/output/webserver/fuzz/RequestWriter.h"

#include <QFile>
#include <QString>

#include <cstdio>

// Returns 2 for a wrong call and 1 as soon as a file can't be opened or written in full. The
// folder has to exist already, since QFile creates none.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_httprequest_seeds <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    using namespace RequestWriter;
    const Headers browser = browserHeaders();
    Headers ranged = browser;
    ranged.append(qMakePair(QByteArray("Range"), QByteArray("bytes=100-199")));
    Headers suffix = browser;
    suffix.append(qMakePair(QByteArray("Range"), QByteArray("bytes=-500")));
    Headers form = browser;
    form.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
    form.append(qMakePair(QByteArray("Expect"), QByteArray("100-continue")));

    // request() adds Content-Length itself when the body isn't empty, so no header list names it.
    // The last request ends its lines with a bare newline, and its 2000 body bytes stay below the
    // harness limit of 8192.
    const QList<QByteArray> seeds = {
        request("GET", "/", browser),
        request("GET", "/kAFQmDzS/", browser),
        request("GET", "/kAFQmDzS/images/c0_r0.jpg", browser),
        request("HEAD", "/kAFQmDzS/index.html", browser, QByteArray(), "HTTP/1.0"),
        request("GET", "/kAFQmDzS/object.xml", ranged),
        request("GET", "/kAFQmDzS/object.xml", suffix),
        request("GET", "/kAFQmDzS/a%20b/%C3%A4.png?x=1&y=%C3%A4", browser),
        request("GET", "/kAFQmDzS/%2e%2e/%2e%2e/etc/passwd", browser),
        request("POST", "/tt/ajax", form, "cmd=move&pos=1+2&name=%C3%A4"),
        request("POST", "/tt/ajax", {{"Host", "x"}}, QByteArray(2000, 'a'), "HTTP/1.1", "\n"),
    };
    int index = 0;
    for (const QByteArray& seed : seeds) {
        // Each request is written whole (0) and in pieces of seven bytes, which cut through lines
        // and header names. The index runs on across both loops, so ten requests give seed0 to
        // seed19, the even numbers being the whole ones.
        for (const char piece : {'\0', '\x07'}) {
            QFile file(folder + QStringLiteral("/seed%1").arg(index++));
            if (!file.open(QIODevice::WriteOnly) || file.write(piece + seed) != seed.size() + 1)
                return 1;
        }
    }
    return 0;
}
