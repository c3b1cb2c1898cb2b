/*
 * Turns skin values into fragments of JavaScript and CSS text, and reads numbers and compressed
 * data back out of skin fields. A text is first escaped into a double-quoted literal, then its
 * placeholders split that literal into a concatenation, and last the empty ends are trimmed. The
 * functions share only constant tables, so they can be called in any order.
 */
#include "spindora/skin/SkinScriptCode.h"

#include "spindora/skin/SkinElement.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinTextHelpers.h"

#include <QLocale>
#include <QtEndian>

#include <cmath>

namespace {

struct Placeholder {
    const char* name;
    const char* expression;
    bool projectData; // a value of the project, escaped in HTML texts
};

// In this order: "$ap" before "$p", "$B" and "$b" apart.
const Placeholder playerPlaceholders[] = {
    {"$ap", "me.player.getPanN().toFixed(1)", false},
    {"$an", "me.player.getPanNorth().toFixed(1)", false},
    {"$at", "me.player.getTilt().toFixed(1)", false},
    {"$af", "me.player.getFov().toFixed(1)", false},
    {"$p", "(me.player.getPercentLoaded()*100.0).toFixed(0)", false},
    {"$b", "(me.player.getPercentLoaded()*100000.0).toFixed(0)", false},
    {"$t", "(100000.0).toFixed(0)", false},
    {"$B", "(me.player.getPercentLoaded()*100.0).toFixed(1)", false},
    {"$T", "(100.0).toFixed(1)", false},
    {"$ver", "navigator.appVersion", false},
    {"$ut", "me.player.userdata.title", true},
    {"$ud", "me.player.userdata.description", true},
    {"$ua", "me.player.userdata.author", true},
    {"$ue", "me.player.userdata.datetime", true},
    {"$uc", "me.player.userdata.copyright", true},
    {"$us", "me.player.userdata.source", true},
    {"$ui", "me.player.userdata.information", true},
    {"$uo", "me.player.userdata.comment", true},
    {"$lat", "me.player.userdata.latitude", true},
    {"$lng", "me.player.userdata.longitude", true},
    {"$hs", "me.player.hotspot.title", true},
    {"$hu", "me.player.hotspot.url", true},
    {"$ht", "me.player.hotspot.target", true},
};

const Placeholder hotspotPlaceholders[] = {
    {"$hs", "me.hotspot.title", true},
    {"$hu", "me.hotspot.url", true},
    {"$ht", "me.hotspot.target", true},
};

// The value of expression as HTML text: "&", "<", ">" and both quotes as character references.
// Written without double quotes and dollar signs, as it stands inside the expansion.
QString htmlEscaped(const QString& expression)
{
    // String() lets replace work on a value that is not a string, such as a number. Each matched
    // character becomes its decimal reference, so "<" turns into "&#60;".
    return QStringLiteral("String(%1).replace(/[&<>\\x22\\x27]/g,function(c){return '&#'+c.charCodeAt(0)+';';})")
        .arg(expression);
}

// Each placeholder closes the surrounding literal, appends its expression and reopens the literal.
template <size_t N>
QString expand(QString text, const Placeholder (&table)[N], SkinTextTarget target)
{
    for (const Placeholder& placeholder : table) {
        const QString expression = QLatin1String(placeholder.expression);
        const bool escaped = placeholder.projectData && target == SkinTextTarget::Html;
        // A name is replaced wherever it occurs, whatever follows it: "$total" is read as "$t" and
        // "otal". Inside a literal, "Hi $ut!" becomes "Hi "+me.player.userdata.title+"!".
        text.replace(QLatin1String(placeholder.name),
                     QStringLiteral("\"+%1+\"").arg(escaped ? htmlEscaped(expression) : expression),
                     Qt::CaseSensitive);
    }
    return text;
}

QString unquoted(const QString& text)
{
    // Quotes are dropped only as a pair; a quote at one end stays, and the number readers below
    // then answer 0.
    if (text.size() >= 1 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.size() == 1 ? QString() : text.mid(1, text.size() - 2);
    return text;
}

int parentBorder(const SkinElement* element)
{
    // No parent, or one that is not a SkinElementRectangle, counts as having no border.
    const auto* parent = element->parent() ? dynamic_cast<const SkinElementRectangle*>(element->parent()) : nullptr;
    return parent ? parent->borderWidth() : 0;
}

} // namespace

QString expandPlayerPlaceholders(const QString& text, SkinTextTarget target)
{
    return expand(text, playerPlaceholders, target);
}

QString expandHotspotPlaceholders(const QString& text, SkinTextTarget target)
{
    return expand(text, hotspotPlaceholders, target);
}

QString stripEmptyConcatenation(const QString& expression)
{
    // The literal "$hs" expands to ""+me.hotspot.title+"" and leaves here as me.hotspot.title.
    // Without the empty strings nothing converts the value, so it keeps its own type.
    QString result = expression;
    if (result.startsWith(QLatin1String("\"\"+")))
        result.remove(0, 3);
    if (result.endsWith(QLatin1String("+\"\"")))
        result.chop(3);
    return result;
}

QString textToScriptExpression(const QString& text, SkinTextTarget target)
{
    // Escaping must come before the expansion: the quotes that placeholders insert are script
    // syntax, and escaping them would leave the expressions inside the literal.
    const QString literal = QLatin1Char('"') + QString::fromLatin1(escapeJavaScript(text)) + QLatin1Char('"');
    return stripEmptyConcatenation(expandPlayerPlaceholders(literal, target));
}

QString hotspotTextToScriptExpression(const QString& text, SkinTextTarget target)
{
    const QString literal = QLatin1Char('"') + QString::fromLatin1(escapeJavaScript(text)) + QLatin1Char('"');
    // The hotspot table goes first because both tables hold "$hs", "$hu" and "$ht"; in the other
    // order they would bind to me.player.hotspot, not to the template's me.hotspot.
    return stripEmptyConcatenation(expandPlayerPlaceholders(expandHotspotPlaceholders(literal, target), target));
}

int scriptIntValue(const QString& text)
{
    // Only whole numbers count: "12" gives 12, but "12.5" gives 0.
    return unquoted(text).toInt();
}

double scriptDoubleValue(const QString& text)
{
    QString number = unquoted(text);
    // The comma is a decimal sign, not a thousands separator: "1,234" reads as 1.234, while
    // "1.234,5" ends up with two points and gives 0.
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(number, &ok);
    return ok ? value : 0.0;
}

QString scriptNumber(double value)
{
    // "nan" and "inf" would be undefined names in the script and throw where they are used.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // From a million upwards the result has an exponent and is rounded: 1234567 becomes
    // 1.23457e+06, which script still reads as a number.
    return QString::number(value, 'g', 6);
}

QString cssRgba(const QColor& color)
{
    // CSS wants alpha from 0 to 1, so 128 is written as 0.501961.
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(scriptNumber(color.alpha() / 255.0));
}

QString escapeSingleQuoted(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        // Each source character is looked at once, so the backslashes added here are not escaped
        // again. U+2028 and U+2029 need escapes because older JavaScript engines treat them as
        // line ends even within a literal.
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\''))
            out += QLatin1String("\\'");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else if (u < 32 || u == 127)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else if (c == QLatin1Char('/') && i > 0 && text.at(i - 1) == QLatin1Char('<'))
            out += QLatin1String("\\/"); // "</script>" must not end the page's script
        else
            out += c;
    }
    return out;
}

QRect elementCodeRect(const SkinElement* element)
{
    // Half the parent's border, rounded up: a border of 3 shifts by -2, and so does one of 4.
    const int shift = -((parentBorder(element) + 1) / 2);
    const int left = element->x() + shift;
    const int top = element->y() + shift;
    // The corners are inclusive, hence the -1: x 10 and width 20 under a parent border of 3 run
    // from 8 to 27.
    return QRect(QPoint(left, top), QPoint(left + element->width() - 1, top + element->height() - 1));
}

QRect borderedCodeRect(const SkinElementRectangle* element)
{
    const int shift = -((parentBorder(element) + 1) / 2);
    const int border = element->borderWidth();
    // Half is rounded down here, unlike the parent's shift, while the size loses one whole border.
    // With x 10, width 20, border 3 and no parent border, left is 9 and right 25. A border wider
    // than the element gives a negative width.
    const int half = border / 2;
    const int left = element->x() + shift - half;
    const int top = element->y() + shift - half;
    return QRect(QPoint(left, top),
                 QPoint(left + (element->width() - border) - 1, top + (element->height() - border) - 1));
}

QStringList transitionCode(const QString& target, const QString& duration)
{
    // The switch is tested when the script runs, not at generation. duration carries its own unit,
    // as in "500ms"; the fixed 0ms after it is the delay.
    return {QStringLiteral("if (me.player.transitionsDisabled) {"),
            QStringLiteral("\t%1.style[domTransition]='none';").arg(target), QStringLiteral("} else {"),
            QStringLiteral("\t%1.style[domTransition]='all %2 ease-out 0ms';").arg(target, duration),
            QStringLiteral("}")};
}

QStringList idFilterCode(const QString& id, const QString& line)
{
    if (id == QLatin1String("*"))
        return {line};
    // Joined with + and not arg(), so a "%1" in an id stays as it is.
    return {QStringLiteral("if (id=='") + escapeSingleQuoted(id) + QStringLiteral("') {"), QLatin1Char('\t') + line,
            QStringLiteral("}")};
}

int readLittleEndian32(const QByteArray& data, int offset)
{
    // Subtracting from the size avoids the overflow that offset + 4 could have; with fewer than
    // four bytes the bound is negative and no offset passes.
    if (offset < 0 || offset > data.size() - 4)
        return 0;
    // Values from 0x80000000 upwards come out negative.
    return int(qFromLittleEndian<quint32>(data.constData() + offset));
}

QByteArray gunzipData(const QByteArray& data)
{
    // The casts matter where char is signed: 0x8b would otherwise compare as a negative number and
    // never match.
    if (data.size() < 2 || uchar(data.at(0)) != 0x1f || uchar(data.at(1)) != 0x8b)
        return data;
    // The trailer's size is not trusted: the inflater grows its output up to the SVG bound and
    // checks the stream's status and checksum.
    return gunzipBounded(data);
}
