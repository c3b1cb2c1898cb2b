// The small pieces of skin.js that the HTML5 skin generator (SkinHtml5Generator.h) puts
// together: skin texts as JavaScript string expressions with the player's run-time values, the
// numbers of action parameters, CSS colours, the code rectangles of elements, the transition and
// hotspot-id blocks, and the inflation of gzip-compressed SVG data. No state.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>

class SkinElement;
class SkinElementRectangle;

// Where the value of a skin text lands in the page. The skin's own text is HTML written by the
// skin's author either way; the values of the project's user data and hotspots ("$ut", "$ud" ...
// "$lat", "$lng", "$hs", "$hu", "$ht") come from the project, and in an HTML text they are
// escaped, so that they show as text and never become markup or script.
enum class SkinTextTarget {
    Plain, // an address, a number, a sound id: the values as they are
    Html,  // a text element's content, a text an action sets: the project's values escaped
};

// The text with the player placeholders ("$ap", "$p", "$ut" ...) turned into concatenated player
// expressions; the text is the inside of a double-quoted literal.
QString expandPlayerPlaceholders(const QString& text, SkinTextTarget target = SkinTextTarget::Plain);
// The same for "$hs", "$hu" and "$ht" bound to a hotspot template's own hotspot.
QString expandHotspotPlaceholders(const QString& text, SkinTextTarget target = SkinTextTarget::Plain);
// Drops one leading ""+ and one trailing +"" that placeholders at the ends leave behind.
QString stripEmptyConcatenation(const QString& expression);
// The text as a JavaScript string expression, for the skin's own tree and for hotspot templates.
QString textToScriptExpression(const QString& text, SkinTextTarget target = SkinTextTarget::Plain);
QString hotspotTextToScriptExpression(const QString& text, SkinTextTarget target = SkinTextTarget::Plain);
// Numbers of action parameters: one pair of surrounding double quotes dropped, "," read as "."
// for doubles; 0 for anything that is no number.
int scriptIntValue(const QString& text);
double scriptDoubleValue(const QString& text);
// "rgba(r,g,b,alpha)" with the alpha as a fraction.
QString cssRgba(const QColor& color);
// A number as skin.js writes it: six significant digits, no trailing zeros; 0 for a value
// that is not finite.
QString scriptNumber(double value);

// The body of a single-quoted JavaScript literal that also stands in an HTML page: backslash,
// quote, line breaks and "</" escaped, control characters as \xNN. Ordinary ids, paths and
// addresses come out unchanged.
QString escapeSingleQuoted(const QString& text);

// The element's rectangle in script coordinates (right and bottom inclusive), shifted by half of
// its parent's border; for rectangles and texts also inside their own border.
QRect elementCodeRect(const SkinElement* element);
QRect borderedCodeRect(const SkinElementRectangle* element);
// The transition switch on the target expression with the duration text.
QStringList transitionCode(const QString& target, const QString& duration);
// line run only for the hotspot id (line alone for "*"). id is escaped for the literal.
QStringList idFilterCode(const QString& id, const QString& line);

// The int stored least significant byte first at offset; 0 when the bytes are not there.
int readLittleEndian32(const QByteArray& data, int offset);
// gzip data inflated (a gzip wrapper, a size bound and a status check); data that do not start
// like gzip are returned unchanged; gzip data that do not inflate whole give empty data.
QByteArray gunzipData(const QByteArray& data);
