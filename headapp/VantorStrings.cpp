/*
 * Keeps the program's numbered texts in one table and hands them out by number as the English
 * source, as the translation, or as a printf format. A text sits at its number minus kFirstString,
 * so the order of the table is the numbering and a text added in the middle would shift those
 * after it. VantorFormat builds on the two plain lookups and compares the conversions of both
 * results before it lets a translation through. The translation is looked up on each call, so it
 * follows the translators installed at that moment.
 */
#include "headapp/VantorStrings.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

namespace vantormodular {

namespace {

// Must equal the context written in the QT_TRANSLATE_NOOP marks below. The macro just marks a text
// for extraction; the lookup at run time finds it by this context and the source text together.
const char* const kContext = "VantorStrings";

// Each text carries its number as the translator's comment.
const char* const kStrings[kLastString - kFirstString + 1] = {
    //: 201
    QT_TRANSLATE_NOOP("VantorStrings", "Searching for VANTORmodular..."),
    //: 202
    QT_TRANSLATE_NOOP("VantorStrings", "Initialization failed"),
    //: 203
    QT_TRANSLATE_NOOP("VantorStrings", "Initialization successfully completed."),
    //: 204
    QT_TRANSLATE_NOOP("VantorStrings", "Last used configuration"),
    //: 205
    QT_TRANSLATE_NOOP("VantorStrings", "Recording started"),
    //: 206
    QT_TRANSLATE_NOOP("VantorStrings", "Recording paused"),
    //: 207
    QT_TRANSLATE_NOOP("VantorStrings", "Unknown operation"),
    //: 208
    QT_TRANSLATE_NOOP("VantorStrings", "Moving horizontal to"),
    //: 209
    QT_TRANSLATE_NOOP("VantorStrings", "Moving vertical to"),
    //: 210
    QT_TRANSLATE_NOOP("VantorStrings", "Waiting..."),
    //: 211
    QT_TRANSLATE_NOOP("VantorStrings", "Waiting on camera"),
    //: 212
    QT_TRANSLATE_NOOP("VantorStrings", "Preshot"),
    //: 213
    QT_TRANSLATE_NOOP("VantorStrings", "Shot"),
    //: 214
    QT_TRANSLATE_NOOP("VantorStrings", "Release"),
    //: 215
    QT_TRANSLATE_NOOP("VantorStrings", "Recording successfully finished"),
    //: 216
    QT_TRANSLATE_NOOP("VantorStrings", "Recording is being interrupted"),
    //: 217
    QT_TRANSLATE_NOOP("VantorStrings", "Recording is being canceled"),
    //: 218 (the extension of script and profile files; not translated)
    "txt",
    //: 219
    QT_TRANSLATE_NOOP("VantorStrings", "This file already exists. Do you want to overwrite it ?"),
    //: 220
    QT_TRANSLATE_NOOP("VantorStrings", "The specified file could not be opened."),
    //: 221
    QT_TRANSLATE_NOOP("VantorStrings", "Computation in progress... please wait"),
    //: 222
    QT_TRANSLATE_NOOP("VantorStrings", "Profilefile (*.txt)|*.txt||"),
    //: 223
    QT_TRANSLATE_NOOP("VantorStrings", "VANTORmodular 1.0\nControl of modular motorised panoramic heads"),
    //: 224
    QT_TRANSLATE_NOOP("VantorStrings", "Hibernating the recording..."),
    //: 225
    QT_TRANSLATE_NOOP("VantorStrings", "Resuming from hibernation..."),
    //: 226
    QT_TRANSLATE_NOOP("VantorStrings", "Going back to:"),
    //: 227
    QT_TRANSLATE_NOOP("VantorStrings", "Parking the drives..."),
    //: 228
    QT_TRANSLATE_NOOP("VantorStrings", "Reference run..."),
    //: 229
    QT_TRANSLATE_NOOP("VantorStrings", "Moving drive %d to %.02f°"),
    //: 230
    QT_TRANSLATE_NOOP("VantorStrings", "Moving zoom to "),
    //: 231 (the extension of lens files; not translated)
    "lns",
    //: 232
    QT_TRANSLATE_NOOP("VantorStrings", "Set Iris to "),
    //: 233
    QT_TRANSLATE_NOOP("VantorStrings", "Set Lensfocus to "),
    //: 234
    QT_TRANSLATE_NOOP("VantorStrings", "\r\nStepwidth: %.02lf°"),
    //: 235
    QT_TRANSLATE_NOOP("VantorStrings", "Focal Length for full frame (10%% Overl.):\r\nPortrait:\tf < %d mm\r\nLandscape: \tf < %d mm"),
    //: 236
    QT_TRANSLATE_NOOP("VantorStrings", "Line stops: %s\r\n"),
    //: 237
    QT_TRANSLATE_NOOP("VantorStrings", "Preparing synchronous Preshot"),
    //: 238
    QT_TRANSLATE_NOOP("VantorStrings", "Preparing synchronous Shot"),
    //: 239
    QT_TRANSLATE_NOOP("VantorStrings", "The operation is not supported."),
    //: 240
    QT_TRANSLATE_NOOP("VantorStrings", "Programming H-Sync signal"),
    //: 241
    QT_TRANSLATE_NOOP("VantorStrings", "Doing quickshot..."),
    //: 242
    QT_TRANSLATE_NOOP("VantorStrings", "Direct Datatransfer"),
    //: 243
    QT_TRANSLATE_NOOP("VantorStrings", "Doing Twister..."),
    //: 244
    QT_TRANSLATE_NOOP("VantorStrings", "Stop'n'Go"),
    //: 245
    QT_TRANSLATE_NOOP("VantorStrings", "Script %s loaded"),
    //: 246
    QT_TRANSLATE_NOOP("VantorStrings", "Script %s contains errors"),
    //: 247
    QT_TRANSLATE_NOOP("VantorStrings", "Manual"),
};

// The printf conversions of a format, in order ("%%" is no conversion).
QStringList Conversions(const QString& format)
{
    // "%%" is the first alternative so that the pair is taken as one match; otherwise the second
    // "%" of "%%d" would be read as the start of "%d". Precision and length belong to the match,
    // so "%.02f" and "%.02lf" count as different conversions.
    static const QRegularExpression conversion(
        QStringLiteral("%(%|[-+ #0]*[0-9]*(\\.[0-9]*)?(hh|h|ll|l|L|z|j|t)?[diouxXeEfFgGaAcsp])"));
    QStringList found;
    auto matches = conversion.globalMatch(format);
    while (matches.hasNext()) {
        const QString one = matches.next().captured(0);
        // A "%%" pair prints a percent sign and takes no argument, so it must not count when
        // argument lists are compared.
        if (one != QLatin1String("%%"))
            found << one;
    }
    return found;
}

}  // namespace

const char* VantorSourceString(int id)
{
    // The check must come before the subtraction is used as an index. An unknown number gives an
    // empty literal rather than null, so VantorFormat can convert the result without a test.
    if (id < kFirstString || id > kLastString)
        return "";
    return kStrings[id - kFirstString];
}

QString VantorString(int id)
{
    if (id < kFirstString || id > kLastString)
        return QString();
    // Texts 218 and 231 carry no mark for the translators. For a text without a translation,
    // translate() returns the source text, so these come back as they stand in the table.
    return QCoreApplication::translate(kContext, kStrings[id - kFirstString]);
}

QByteArray VantorFormat(int id)
{
    const QString source = QString::fromUtf8(VantorSourceString(id));
    const QString translated = VantorString(id);
    // Order counts as well as content: text 229 yields "%d" then "%.02f", and a translation that
    // swapped them would make printf read the int as a double.
    if (Conversions(translated) != Conversions(source))
        return source.toUtf8();
    // A lone "%" that starts no conversion would be undefined: apart from the "%%" pairs, every
    // "%" must begin one of the conversions found.
    QString rest = translated;
    // Example: a translation "5 % von %d" of a text with one "%d" passes the first comparison, but
    // has two "%" and one conversion here, so the English text is used.
    rest.remove(QStringLiteral("%%"));
    if (rest.count(QLatin1Char('%')) != Conversions(rest).size())
        return source.toUtf8();
    return translated.toUtf8();
}

}  // namespace vantormodular
