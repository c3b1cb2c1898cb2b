/*
 * Shortens, escapes, strips and indents strings, counting in UTF-16 units. The two shortening
 * functions cut from the end and append three dots. The two escapers walk the text once, handle
 * the characters with a special form first and pass the rest on as they are or in a numeric form.
 * No function here calls another, and only elideTextToWidth changes its argument.
 */
#include "spindora/skin/SkinTextHelpers.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>

QString elideText(const QString& text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    // QString::left takes a negative count as "everything".
    const QString head = text.left(qMax(0, maxLength - 3));
    // For "The quick brown fox" and 12, head is "The quick", its last blank is at 3 and the result
    // is "The...". A blank at 0 does not count, since cutting there would leave nothing but the
    // dots.
    const int blank = head.lastIndexOf(QLatin1Char(' '));
    if (blank > 0)
        return text.left(blank) + QLatin1String("...");
    return head + QLatin1String("...");
}

void elideTextToWidth(QString& text, int maxWidth, QPainter* painter)
{
    if (!painter)
        return;
    const QFontMetrics metrics = painter->fontMetrics();
    QString shown = text;
    // The first pass measures the bare text, so one that fits gets no dots; later passes measure
    // with them. The test for an empty text ends the loop even when the dots alone are wider than
    // maxWidth.
    while (metrics.horizontalAdvance(shown) > maxWidth && !text.isEmpty()) {
        text.chop(1);
        shown = text + QLatin1String("...");
    }
    text = shown;
}

QString htmlEscape(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '"':
            escaped += QLatin1String("&quot;");
            continue;
        case '&':
            escaped += QLatin1String("&amp;");
            continue;
        case '\'':
            escaped += QLatin1String("&#39;");
            continue;
        case '<':
            escaped += QLatin1String("&lt;");
            continue;
        case '>':
            escaped += QLatin1String("&gt;");
            continue;
        default:
            break;
        }
        if (c.unicode() < 128) {
            escaped += c;
            continue;
        }
        uint code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // One reference to the whole character: a reference to each half is not XML.
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            // Skips the low half already used; otherwise the next pass would take it for a lone
            // surrogate and add U+FFFD. For U+1F600, stored as D83D DE00, the code is 128512.
            ++i;
        } else if (c.isSurrogate()) {
            code = 0xFFFD;
        }
        escaped += QLatin1String("&#") + QString::number(code) + QLatin1Char(';');
    }
    return escaped;
}

QString removeTags(const QString& text)
{
    // "." also takes a line break, as the expression always did.
    static const QRegularExpression tag(QStringLiteral("<(.)[^>]*>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    QString result = text;
    result.remove(tag);
    return result;
}

QByteArray escapeJavaScript(const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        switch (u) {
        case '\t':
            escaped += "\\t";
            continue;
        case '\n':
            escaped += "\\n";
            continue;
        case '\r':
            escaped += "\\r";
            continue;
        case '"':
            escaped += "\\\"";
            continue;
        case '/':
            escaped += "\\/";
            continue;
        case '\\':
            escaped += "\\\\";
            continue;
        default:
            break;
        }
        if (u >= 32 && u <= 127) {
            escaped += char(u);
        } else if (u >= 256) {
            escaped += "\\u";
            escaped += hex[(u >> 12) & 0xF];
            escaped += hex[(u >> 8) & 0xF];
            escaped += hex[(u >> 4) & 0xF];
            escaped += hex[u & 0xF];
        } else {
            escaped += "\\x";
            escaped += hex[(u >> 4) & 0xF];
            escaped += hex[u & 0xF];
        }
    }
    return escaped;
}

QStringList indentLines(const QStringList& lines)
{
    QStringList indented;
    indented.reserve(lines.size());
    // An empty line gets its tab too, and an entry with a line break inside gets only the one in
    // front.
    for (const QString& line : lines)
        indented.append(QLatin1Char('\t') + line);
    return indented;
}
