// Small text helpers shared by the skin code generators, the XML writers and several windows:
// shortening texts for display, escaping for HTML/XML attribute values and for JavaScript string
// literals, stripping markup and indenting generated code. None of them keeps state.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QPainter;

// At most maxLength characters: a longer text is cut after its last blank within the first
// maxLength - 3 characters (or there, when it has no blank) and "..." is appended.
QString elideText(const QString& text, int maxLength);

// Shortens text in place, character by character from the end, until it followed by "..." fits
// maxWidth pixels in the painter's current font; "..." alone when nothing fits. A text that
// fits is left unchanged, and so is every text when painter is null.
void elideTextToWidth(QString& text, int maxWidth, QPainter* painter);

// The text for an HTML or XML attribute value: " & ' < > as entities, every character from 128
// up as a decimal character reference. A surrogate pair gives one reference to its code point;
// a lone surrogate, which XML cannot hold, gives U+FFFD.
QString htmlEscape(const QString& text);

// The text without markup: every match of "<(.)[^>]*>" is removed (a lone "<" stays).
QString removeTags(const QString& text);

// The body of a double-quoted JavaScript string literal, ASCII only: \t \n \r \" \/ \\ escaped,
// 32..127 as they are, 256 and up as \uXXXX (per UTF-16 unit), the rest as \xXX. The single
// quote is not escaped.
QByteArray escapeJavaScript(const QString& text);

// Every line with one tab in front.
QStringList indentLines(const QStringList& lines);

// The names the output writers know these helpers by.
inline QString escapeXml(const QString& text)
{
    return htmlEscape(text);
}
inline QString removeHtmlTags(const QString& text)
{
    return removeTags(text);
}
