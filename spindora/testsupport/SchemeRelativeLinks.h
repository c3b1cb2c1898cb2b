// The scheme-relative hotspot links the player link tests give every player: addresses that a
// browser resolves against the page's (or movie's) address to another host, links.invalid, as it
// reads "/" and "\" alike after an http or file: address and drops tabs and leading blanks. From
// a page or movie on the web they open that host with its scheme; from one opened from disk they
// would open file://links.invalid/..., and must not open.
#pragma once

#include <QString>
#include <QVector>

namespace LinkTest {

struct SchemeRelativeLink {
    const char* name;
    // The hotspot's <url> in the project file (XML, with its character references).
    QString project;
    // The text as the model and the skin hold it.
    QString runtime;
    // The path on links.invalid it opens from the web.
    const char* path;
};

inline QVector<SchemeRelativeLink> schemeRelativeLinks()
{
    const auto same = [](const char* name, const QString& text, const char* path) {
        return SchemeRelativeLink{name, text.toHtmlEscaped(), text, path};
    };
    return {
        same("scheme-relative", QStringLiteral("//links.invalid/slashes"), "slashes"),
        same("scheme-relative with backslashes", QStringLiteral("\\\\links.invalid\\backslashes"), "backslashes"),
        same("slash and backslash", QStringLiteral("/\\links.invalid/slash-backslash"), "slash-backslash"),
        same("backslash and slash", QStringLiteral("\\/links.invalid/backslash-slash"), "backslash-slash"),
        {"tab between the slashes", QStringLiteral("/&#9;/links.invalid/tab"), QStringLiteral("/\t/links.invalid/tab"), "tab"},
        same("blanks before the slashes", QStringLiteral("  //links.invalid/blanks"), "blanks"),
    };
}

} // namespace LinkTest
