#include "spindora/output/export/OutputFileNames.h"

#include <QSet>

#include <algorithm>
#include <deque>

namespace {

// Numbers of a wider range are taken as numbers without end: the arithmetic below stays within 64
// bits, and no project has that many frames, levels or tiles.
constexpr qint64 widestRange = 1000000000000000;
// The significant digits a value of that range has at most.
constexpr int widestDigits = 16;

bool endless(const TwFileNamePart& number)
{
    return number.to < 0 || number.to > widestRange;
}

qint64 power10(int exponent)
{
    qint64 value = 1;
    for (int i = 0; i < exponent; ++i)
        value *= 10;
    return value;
}

int digitCount(qint64 value)
{
    int count = 1;
    for (; value >= 10; value /= 10)
        ++count;
    return count;
}

// The value of a run of digits; -1 when it has more significant digits than any range here.
qint64 valueOf(const QString& digits)
{
    qint64 value = 0;
    int significant = 0;
    for (const QChar c : digits) {
        if (significant > 0 || c != QLatin1Char('0'))
            ++significant;
        if (significant > widestDigits)
            return -1;
        value = value * 10 + c.digitValue();
    }
    return value;
}

bool allZeros(const QString& digits)
{
    return std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c == QLatin1Char('0'); });
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Whether the digits are the number written whole: pad(value, digits) of a value of its range.
bool complete(const TwFileNamePart& number, const QString& digits)
{
    if (digits.size() < number.digits || (digits.size() > number.digits && digits.startsWith(QLatin1Char('0'))))
        return false;
    if (endless(number))
        return number.from <= 0 || !allZeros(digits);
    const qint64 value = valueOf(digits);
    return value >= number.from && value < number.to;
}

// Whether the digits begin the number written whole.
bool viable(const TwFileNamePart& number, const QString& digits)
{
    if (endless(number))
        return digits.size() < number.digits || !digits.startsWith(QLatin1Char('0')) || complete(number, digits);
    if (number.to <= number.from)
        return false;
    // A value takes at most longest digits; with more digits written, those in front are zeros.
    const int longest = digitCount(number.to - 1);
    int width = number.digits;
    QString rest = digits;
    if (width > longest) {
        const int zeros = width - longest;
        if (!allZeros(rest.left(zeros)))
            return false;
        rest = rest.mid(zeros);
        width = longest;
    }
    if (rest.size() > longest)
        return false;
    const qint64 begun = rest.isEmpty() ? 0 : valueOf(rest);
    // Of each length: the values that begin with the digits, of that many digits (fewer when
    // padded to the width, which allows leading zeros), within the range.
    for (int length = std::max(width, int(rest.size())); length <= longest; ++length) {
        if (length > width && rest.startsWith(QLatin1Char('0')))
            continue;
        const qint64 scale = power10(length - int(rest.size()));
        qint64 low = begun * scale;
        qint64 high = low + scale - 1;
        if (length > width)
            low = std::max(low, power10(length - 1));
        low = std::max(low, number.from);
        high = std::min(high, number.to - 1);
        if (low <= high)
            return true;
    }
    return false;
}

// Digits of a number without end that behave as the digits read: of their count up to one more
// than its digits, whether the first is "0" and whether all are. Keeps the walk finite.
QString settled(const TwFileNamePart& number, const QString& digits)
{
    if (!endless(number) || digits.isEmpty())
        return digits;
    const int count = std::min(int(digits.size()), number.digits + 1);
    if (allZeros(digits))
        return QString(count, QLatin1Char('0'));
    if (digits.startsWith(QLatin1Char('0')))
        return QString(count - 1, QLatin1Char('0')) + QLatin1Char('1');
    return QLatin1Char('1') + QString(count - 1, QLatin1Char('0'));
}

// Where a walk along one set of names stands: before character offset of the text of part, or
// with the digits read of its number; past the last part at the end of a name.
struct Cursor {
    int part = 0;
    int offset = 0;
    QString digits;
};

QString keyOf(const Cursor& cursor)
{
    return QStringLiteral("%1.%2.%3").arg(cursor.part).arg(cursor.offset).arg(cursor.digits);
}

class Walk {
public:
    explicit Walk(const TwFileNames& names) : m_names(names) {}

    bool atEnd(const Cursor& cursor) const { return cursor.part >= m_names.size(); }

    // The cursor and where it may go on without reading: past a text read whole, past a number
    // written whole (or on with more digits).
    QVector<Cursor> closure(Cursor cursor) const
    {
        QVector<Cursor> reached;
        while (!atEnd(cursor)) {
            const TwFileNamePart& part = m_names.at(cursor.part);
            if (part.digits <= 0) {
                if (cursor.offset < part.text.size())
                    break;
            } else {
                reached.append(cursor);
                if (!complete(part, cursor.digits))
                    return reached;
            }
            cursor = Cursor{cursor.part + 1, 0, QString()};
        }
        reached.append(cursor);
        return reached;
    }

    // What the cursor may read next.
    QString next(const Cursor& cursor) const
    {
        const TwFileNamePart& part = m_names.at(cursor.part);
        if (part.digits <= 0)
            return part.text.mid(cursor.offset, 1);
        return QStringLiteral("0123456789");
    }

    // Where the cursor is after reading c; false when the names cannot go on with c.
    bool step(const Cursor& cursor, QChar c, Cursor* after) const
    {
        if (atEnd(cursor))
            return false;
        const TwFileNamePart& part = m_names.at(cursor.part);
        if (part.digits <= 0) {
            if (cursor.offset >= part.text.size() || part.text.at(cursor.offset) != c)
                return false;
            *after = Cursor{cursor.part, cursor.offset + 1, QString()};
            return true;
        }
        const QString digits = cursor.digits + c;
        if (!isDigit(c) || !viable(part, digits))
            return false;
        *after = Cursor{cursor.part, 0, settled(part, digits)};
        return true;
    }

private:
    const TwFileNames& m_names;
};

bool hasNumber(const TwFileNames& names)
{
    return std::any_of(names.cbegin(), names.cend(), [](const TwFileNamePart& part) { return part.digits > 0; });
}

// The text after the last number (all of it for a single name).
QString trailingText(const TwFileNames& names)
{
    QString text;
    for (auto it = names.crbegin(); it != names.crend() && it->digits <= 0; ++it)
        text.prepend(it->text);
    return text;
}

} // namespace

namespace OutputFileNames {

QString leadingText(const TwFileNames& names)
{
    QString text;
    for (auto it = names.cbegin(); it != names.cend() && it->digits <= 0; ++it)
        text += it->text;
    return text;
}

QString scheme(const TwFileNames& names)
{
    // Texts cannot hold the character that sets the numbers apart.
    const QChar mark(0);
    QString text;
    for (const TwFileNamePart& part : names) {
        if (part.digits <= 0)
            text += part.text;
        else
            text += mark + QStringLiteral("%1/%2/%3").arg(part.counts).arg(part.digits).arg(part.from) + mark;
    }
    return text;
}

bool meet(const TwFileNames& a, const TwFileNames& b, QString* witness)
{
    // Most names part at their folder or their suffix.
    const QString leadA = leadingText(a);
    const QString leadB = leadingText(b);
    if (!leadA.startsWith(leadB) && !leadB.startsWith(leadA))
        return false;
    const QString trailA = trailingText(a);
    const QString trailB = trailingText(b);
    if (!trailA.endsWith(trailB) && !trailB.endsWith(trailA))
        return false;
    if (!hasNumber(a) && !hasNumber(b)) {
        if (leadA != leadB)
            return false;
        if (witness)
            *witness = leadA;
        return true;
    }
    // Breadth first over the pairs of places both walks can reach by reading the same name: the
    // first pair where both can end gives the shortest name of both.
    const Walk walkA(a);
    const Walk walkB(b);
    struct Step {
        Cursor a;
        Cursor b;
        QString read;
    };
    std::deque<Step> steps{Step{Cursor(), Cursor(), QString()}};
    QSet<QString> seen{keyOf(Cursor()) + QLatin1Char('|') + keyOf(Cursor())};
    while (!steps.empty()) {
        const Step step = steps.front();
        steps.pop_front();
        const QVector<Cursor> reachedA = walkA.closure(step.a);
        const QVector<Cursor> reachedB = walkB.closure(step.b);
        const auto ends = [](const Walk& walk, const QVector<Cursor>& reached) {
            return std::any_of(reached.cbegin(), reached.cend(), [&](const Cursor& c) { return walk.atEnd(c); });
        };
        if (ends(walkA, reachedA) && ends(walkB, reachedB)) {
            if (witness)
                *witness = step.read;
            return true;
        }
        for (const Cursor& fromA : reachedA) {
            if (walkA.atEnd(fromA))
                continue;
            for (const QChar c : walkA.next(fromA)) {
                Cursor toA;
                if (!walkA.step(fromA, c, &toA))
                    continue;
                for (const Cursor& fromB : reachedB) {
                    Cursor toB;
                    if (!walkB.step(fromB, c, &toB))
                        continue;
                    const QString key = keyOf(toA) + QLatin1Char('|') + keyOf(toB);
                    if (seen.contains(key))
                        continue;
                    seen.insert(key);
                    steps.push_back(Step{toA, toB, step.read + c});
                }
            }
        }
    }
    return false;
}

} // namespace OutputFileNames
