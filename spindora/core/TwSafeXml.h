// Reading and writing the XML documents of configuration nodes (project files) when the text
// comes from someone else: project files are passed between users and machines.
//
// Reading refuses what could make the document parser or the later recursive walks of the DOM
// (writing it back as text, reading an element's text, freeing it) crash the program or take the
// machine's memory:
// - a document type declaration, and with it every entity declaration (an entity of 100,000
//   characters referenced 100,000 times would expand to gigabytes);
// - element nesting deeper than the depth limit (each level costs stack in the DOM's walks);
// - more nodes (elements, attributes, texts, comments, processing instructions) than the node
//   limit, and more bytes than the size limit, so that the DOM's memory stays bounded; the size
//   limit holds as well for the text the document is written back as, which indentation makes
//   grow with the depth of each element.
// A strict streaming reader checks all of this before the DOM parser sees a byte, so a refused
// document never costs more than the scan. Its verdict on well-formedness is final: the DOM
// parser alone would accept text that no other XML reader reads.
//
// Characters that XML 1.0 cannot hold (control characters other than tab, line feed and carriage
// return, U+FFFE, U+FFFF, unpaired surrogates) are dropped where they enter: from the decoded
// text before parsing (older writers stored them raw, so such files still load) and from every
// value a configuration node writes. Character references to them (&#0;) are refused with the
// reader's error, as no writer of ours ever produced them.
//
// Writing goes through cleanDocument, which makes every node of a document writable (invalid
// characters, "--" in comments, "]]>" in CDATA sections, "?>" in processing instructions), and
// checkWellFormed, which the caller runs on the final text so that a file that no XML reader
// accepts is never written.
#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>

namespace TwSafeXml {

struct Limits {
    // Of the encoded file (or of the text, in characters).
    qint64 maximumSize = 0;
    // Elements, attributes, texts, comments and processing instructions.
    qint64 maximumNodes = 0;
    // Element nesting; the document element is at depth 1.
    int maximumDepth = 0;
};

// Why a text was refused: a translated message and where the reader stopped (1-based; 0 when
// the refusal concerns the whole text).
struct Error {
    QString message;
    int line = 0;
    int column = 0;
};

// What a read or a check found.
struct ReadInfo {
    // Characters XML cannot hold that were dropped from the text.
    int droppedCharacters = 0;
    // Elements, attributes, texts (not those of white space only), comments and processing
    // instructions.
    qint64 nodes = 0;
    // At least the length of the document's text once written back with an indent of 2.
    qint64 writtenLength = 0;
};

// Whether XML 1.0 allows the character (a surrogate counts as allowed only in a pair).
inline bool isXmlCharacter(uint code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF)
        || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// text without the characters XML 1.0 cannot hold; the text itself (no copy) when it has none.
QString withoutInvalidCharacters(const QString& text, int* dropped = nullptr);

// A text node of document holding text without the characters XML cannot hold. Characters
// beyond the basic plane survive even while the toolkit is set to drop invalid characters, which
// in Qt 5 drops both halves of every surrogate pair in a new text node.
QDomText textNode(QDomDocument document, const QString& text);

// The text of an encoded document as the DOM parser would decode it: by its byte-order mark,
// else by the encoding its declaration names, else as UTF-8. Bytes that do not decode become
// U+FFFD.
QString decode(const QByteArray& bytes);

// Scans text with the strict reader: false (and *error) when it is not well-formed or breaks a
// limit. A document type declaration is always refused. The size limit holds for the text and
// for the text the document is written back as (QDomDocument::toString(2)), whose length grows
// with the depth of every element.
bool check(const QString& text, const Limits& limits, Error* error, ReadInfo* info = nullptr);

// decode, drop invalid characters, check, then parse into *document. On failure *document is
// untouched. Running out of memory is reported as an error, never thrown.
bool read(const QByteArray& bytes, const Limits& limits, QDomDocument* document, Error* error,
          ReadInfo* info = nullptr);
// The same for text that is already decoded (its declaration's encoding is not looked at).
bool read(const QString& text, const Limits& limits, QDomDocument* document, Error* error,
          ReadInfo* info = nullptr);

// Makes every node below (and including) node writable as well-formed XML: drops invalid
// characters from texts, CDATA sections, comments, processing instructions and attribute values,
// turns a CDATA section holding "]]>" into text, separates "--" in comments (and a comment's
// trailing "-"), and breaks "?>" in a processing instruction's data. Answers how many nodes it
// changed. Iterative: the depth of the tree costs no stack.
int cleanDocument(QDomNode node);

// Whether text is a well-formed document for the strict reader (no limits apply).
bool checkWellFormed(const QString& text, Error* error);
// The same for an encoded document, decoded as its declaration says (UTF-8 without one).
bool checkWellFormed(const QByteArray& bytes, Error* error);

} // namespace TwSafeXml
