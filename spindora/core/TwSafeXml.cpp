#include "spindora/core/TwSafeXml.h"

#include <QCoreApplication>
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QRegularExpression>
#include <QTextCodec>
#include <QXmlStreamReader>

#include <new>

namespace {

// The translation context of the reader's messages.
struct SafeXmlTexts {
    Q_DECLARE_TR_FUNCTIONS(TwSafeXml)
};

void setError(TwSafeXml::Error* error, const QString& message, qint64 line = 0, qint64 column = 0)
{
    if (!error)
        return;
    error->message = message;
    error->line = int(qBound<qint64>(0, line, INT_MAX));
    error->column = int(qBound<qint64>(0, column, INT_MAX));
}

bool isWideUnicode(const QTextCodec* codec)
{
    switch (codec->mibEnum()) {
    case 1013: case 1014: case 1015:    // UTF-16BE, UTF-16LE, UTF-16
    case 1017: case 1018: case 1019:    // UTF-32, UTF-32BE, UTF-32LE
        return true;
    default:
        return false;
    }
}

// The codec the declaration at the start of an ASCII-compatible text names, or null.
QTextCodec* declaredCodec(const QByteArray& bytes)
{
    if (!bytes.startsWith("<?xml"))
        return nullptr;
    const int end = bytes.indexOf("?>");
    if (end < 0 || end > 1024)
        return nullptr;
    static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*(['\"])([A-Za-z0-9._:-]+)\\1"));
    const QRegularExpressionMatch match = encoding.match(QString::fromLatin1(bytes.constData(), end));
    if (!match.hasMatch())
        return nullptr;
    QTextCodec* codec = QTextCodec::codecForName(match.captured(2).toLatin1());
    // A declaration readable as ASCII cannot start a text of two or four bytes per character.
    if (codec && isWideUnicode(codec))
        return nullptr;
    return codec;
}

bool readText(const QString& text, const TwSafeXml::Limits& limits, QDomDocument* document,
              TwSafeXml::Error* error, TwSafeXml::ReadInfo* info, int dropped)
{
    TwSafeXml::ReadInfo scanned;
    if (!TwSafeXml::check(text, limits, error, &scanned))
        return false;
    QDomDocument parsed;
    QString message;
    int line = 0;
    int column = 0;
    if (!parsed.setContent(text, &message, &line, &column)) {
        setError(error, message, line, column);
        return false;
    }
    if (document)
        *document = parsed;
    if (info) {
        *info = scanned;
        info->droppedCharacters = dropped;
    }
    return true;
}

void outOfMemory(TwSafeXml::Error* error)
{
    setError(error, SafeXmlTexts::tr("There is not enough memory to read the document."));
}

// Comments may hold neither "--" nor end with "-".
QString commentSafe(QString text)
{
    while (text.contains(QLatin1String("--")))
        text.replace(QLatin1String("--"), QLatin1String("- -"));
    if (text.endsWith(QLatin1Char('-')))
        text += QLatin1Char(' ');
    return text;
}

// Cleans one node; answers the node that now stands in its place (a CDATA section may become
// text) and counts a change in *changed.
QDomNode cleanNode(QDomNode node, int* changed)
{
    const auto cleaned = [](const QString& value) { return TwSafeXml::withoutInvalidCharacters(value); };
    if (node.isCDATASection()) {
        const QString data = cleaned(node.nodeValue());
        if (data.contains(QLatin1String("]]>"))) {
            // Plain text holds anything; the writer escapes the ">".
            QDomNode text = TwSafeXml::textNode(node.ownerDocument(), data);
            node.parentNode().replaceChild(text, node);
            ++*changed;
            return text;
        }
        if (data.size() != node.nodeValue().size()) {
            node.setNodeValue(data);
            ++*changed;
        }
    } else if (node.isText()) {
        const QString data = cleaned(node.nodeValue());
        if (data.size() != node.nodeValue().size()) {
            node.setNodeValue(data);
            ++*changed;
        }
    } else if (node.isComment()) {
        const QString data = commentSafe(cleaned(node.nodeValue()));
        if (data != node.nodeValue()) {
            node.setNodeValue(data);
            ++*changed;
        }
    } else if (node.isProcessingInstruction()) {
        QDomProcessingInstruction instruction = node.toProcessingInstruction();
        QString data = cleaned(instruction.data());
        data.replace(QLatin1String("?>"), QLatin1String("? >"));
        if (data != instruction.data()) {
            instruction.setData(data);
            ++*changed;
        }
    } else if (node.isElement()) {
        QDomElement element = node.toElement();
        const QDomNamedNodeMap attributes = element.attributes();
        bool attributeChanged = false;
        for (int i = 0; i < attributes.count(); ++i) {
            QDomAttr attribute = attributes.item(i).toAttr();
            const QString value = cleaned(attribute.value());
            if (value.size() != attribute.value().size()) {
                attribute.setValue(value);
                attributeChanged = true;
            }
        }
        if (attributeChanged)
            ++*changed;
    }
    return node;
}

} // namespace

QDomText TwSafeXml::textNode(QDomDocument document, const QString& text)
{
    // The data is set after creation: only creation applies the toolkit's invalid-data policy.
    QDomText node = document.createTextNode(QString());
    node.setData(withoutInvalidCharacters(text));
    return node;
}

QString TwSafeXml::withoutInvalidCharacters(const QString& text, int* dropped)
{
    QString safe;
    int count = 0;
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        int width = 1;
        bool keep;
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            width = 2; // a character beyond the basic plane
            keep = true;
        } else {
            keep = !c.isSurrogate() && isXmlCharacter(c.unicode());
        }
        if (!keep) {
            if (count == 0)
                safe = text.left(i);
            ++count;
        } else if (count > 0) {
            safe += text.midRef(i, width);
        }
        i += width - 1;
    }
    if (dropped)
        *dropped = count;
    // The usual case answers the text itself, without a copy.
    return count > 0 ? safe : text;
}

QString TwSafeXml::decode(const QByteArray& bytes)
{
    QTextCodec* codec = QTextCodec::codecForUtfText(bytes, nullptr);
    if (!codec) {
        // UTF-16 without a byte-order mark: the declaration's "<?" tells the byte order.
        if (bytes.startsWith(QByteArray("<\0?\0", 4)))
            codec = QTextCodec::codecForMib(1014);
        else if (bytes.startsWith(QByteArray("\0<\0?", 4)))
            codec = QTextCodec::codecForMib(1013);
    }
    if (!codec)
        codec = declaredCodec(bytes);
    if (!codec)
        codec = QTextCodec::codecForMib(106);
    QString text = codec->toUnicode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

bool TwSafeXml::check(const QString& text, const Limits& limits, Error* error, ReadInfo* info)
{
    QXmlStreamReader reader(text);
    // As the DOM parser reads project files: prefixes are part of the names.
    reader.setNamespaceProcessing(false);
    qint64 count = 0;
    int depth = 0;
    // An upper bound of the length of the document written back with an indent of 2. Deep
    // nesting makes that text many times the file (and the DOM's writer needs it whole in
    // memory), so it is held to the size limit too; that also keeps every saved project loadable
    // again. From the text as it stands: white space between elements is dropped, every element,
    // comment and processing instruction gets its own lines indented by its depth, and the writer
    // escapes some characters that the file may hold as they are (a carriage return kept in a
    // text, ">" after "]]", and in attribute values quotes, ">" and white space).
    qint64 written = text.size() + 5 * qint64(text.count(QLatin1Char('\r')));
    const auto finish = [&](bool ok) {
        if (info) {
            info->nodes = count;
            info->writtenLength = written;
        }
        return ok;
    };
    const auto refuse = [&](const QString& message) {
        setError(error, message, reader.lineNumber(), reader.columnNumber());
        return finish(false);
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return refuse(SafeXmlTexts::tr("The document declares a document type or entities, which is not allowed."));
        case QXmlStreamReader::EntityReference:
            return refuse(SafeXmlTexts::tr("The document refers to an entity, which is not allowed."));
        case QXmlStreamReader::StartElement: {
            if (++depth > limits.maximumDepth)
                return refuse(SafeXmlTexts::tr("Elements are nested more than %1 levels deep.").arg(limits.maximumDepth));
            const QXmlStreamAttributes attributes = reader.attributes();
            count += 1 + attributes.size();
            // Indent and line end before the start tag and before the end tag.
            written += 4 * qint64(depth - 1) + 2;
            for (const QXmlStreamAttribute& attribute : attributes) {
                for (const QChar c : attribute.value()) {
                    const ushort u = c.unicode();
                    if (u == '"' || u == '>' || u == '<' || u == '&' || u == '\t' || u == '\n' || u == '\r')
                        written += 5;
                }
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            // The DOM drops texts of white space only; CDATA sections stay.
            if (reader.isCDATA() || !reader.isWhitespace()) {
                ++count;
                if (!reader.isCDATA())
                    written += 3 * qint64(reader.text().count(QLatin1String("]]>")));
            } else {
                written -= reader.text().size();
            }
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            ++count;
            written += 2 * qint64(depth) + 1;
            break;
        default:
            break;
        }
        if (count > limits.maximumNodes)
            return refuse(SafeXmlTexts::tr("The document has more than %1 elements, attributes and texts.")
                              .arg(limits.maximumNodes));
    }
    if (reader.hasError()) {
        setError(error, reader.errorString(), reader.lineNumber(), reader.columnNumber());
        return finish(false);
    }
    if (written > limits.maximumSize) {
        setError(error, SafeXmlTexts::tr("Written back with its indentation the document would be longer than %1 "
                                  "characters; it is nested too deeply for its size.")
                            .arg(limits.maximumSize));
        return finish(false);
    }
    return finish(true);
}

bool TwSafeXml::read(const QByteArray& bytes, const Limits& limits, QDomDocument* document, Error* error,
                     ReadInfo* info)
{
    if (bytes.size() > limits.maximumSize) {
        setError(error, SafeXmlTexts::tr("The document is larger than %1 bytes.").arg(limits.maximumSize));
        return false;
    }
    try {
        int dropped = 0;
        const QString text = withoutInvalidCharacters(decode(bytes), &dropped);
        return readText(text, limits, document, error, info, dropped);
    } catch (const std::bad_alloc&) {
        outOfMemory(error);
        return false;
    }
}

bool TwSafeXml::read(const QString& text, const Limits& limits, QDomDocument* document, Error* error,
                     ReadInfo* info)
{
    if (text.size() > limits.maximumSize) {
        setError(error, SafeXmlTexts::tr("The document is longer than %1 characters.").arg(limits.maximumSize));
        return false;
    }
    try {
        int dropped = 0;
        const QString clean = withoutInvalidCharacters(text, &dropped);
        return readText(clean, limits, document, error, info, dropped);
    } catch (const std::bad_alloc&) {
        outOfMemory(error);
        return false;
    }
}

int TwSafeXml::cleanDocument(QDomNode node)
{
    int changed = 0;
    const QDomNode top = node;
    QDomNode current = cleanNode(node, &changed);
    // A node without children may have been replaced; there is nothing below it to walk.
    if (current != top)
        return changed;
    while (!current.isNull()) {
        if (current.hasChildNodes()) {
            current = cleanNode(current.firstChild(), &changed);
            continue;
        }
        // Up until a level with a next sibling; never above the node the walk began at.
        while (current != top && current.nextSibling().isNull())
            current = current.parentNode();
        if (current == top)
            break;
        current = cleanNode(current.nextSibling(), &changed);
    }
    return changed;
}

namespace {

bool readsToTheEnd(QXmlStreamReader& reader, TwSafeXml::Error* error)
{
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError()) {
        setError(error, reader.errorString(), reader.lineNumber(), reader.columnNumber());
        return false;
    }
    return true;
}

} // namespace

bool TwSafeXml::checkWellFormed(const QString& text, Error* error)
{
    QXmlStreamReader reader(text);
    return readsToTheEnd(reader, error);
}

bool TwSafeXml::checkWellFormed(const QByteArray& bytes, Error* error)
{
    QXmlStreamReader reader(bytes);
    return readsToTheEnd(reader, error);
}
