/*
 * Collects in memory what a template's script produces: the page text in one string, the
 * accompanying files as a list of records. Text goes through write or writeln and generated
 * content through addData, and each asks reserve for room first, so text and data draw on one
 * shared byte count. addfile stores only names and leaves that count alone. Each new record also
 * takes the template line of the running statement, which later lets an error point into the
 * template.
 */
#include "spindora/outputbase/template/HtmlTemplateDocument.h"

#include "spindora/core/script/TwScriptHost.h"
#include "spindora/outputbase/OutputLogging.h"
#include "spindora/project/TwProject.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QScriptContext>

HtmlTemplateDocument::HtmlTemplateDocument(TwProject* project, const QString& outputFile)
    : m_project(project)
    , m_outputFile(outputFile)
{
}

QString HtmlTemplateDocument::outputFolder() const
{
    return QFileInfo(m_outputFile).absolutePath();
}

// Works on one UTF-16 unit at a time: a unit from 128 up becomes a decimal character reference, é
// for instance the one with number 233. With onlyUC the ASCII part stays as it is, so text that
// already holds markup keeps its brackets and quotes.
QString HtmlTemplateDocument::encode(const QString& s, bool onlyUC) const
{
    QString result;
    result.reserve(s.size());
    for (const QChar c : s) {
        const ushort code = c.unicode();
        if (code >= 128)
            result += QStringLiteral("&#%1;").arg(code);
        else if (onlyUC)
            result += c;
        else if (c == QLatin1Char('"'))
            result += QLatin1String("&quot;");
        else if (c == QLatin1Char('&'))
            result += QLatin1String("&amp;");
        else if (c == QLatin1Char('\''))
            result += QLatin1String("&apos;");
        else if (c == QLatin1Char('<'))
            result += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            result += QLatin1String("&gt;");
        else
            result += c;
    }
    return result;
}

// Writes one byte per character in lower-case hex, with backslashes turned into slashes first: "a
// b\é" gives "a%20b/%e9". The percent sign is escaped as well, so encoding a name twice changes it
// twice.
QString HtmlTemplateDocument::encodeUrl(const QString& s) const
{
    static const QByteArray escaped(" #$%&'+,:;<=>?@[\\]^`{|}~");
    QString result;
    result.reserve(s.size());
    for (QChar c : s) {
        if (c == QLatin1Char('\\'))
            c = QLatin1Char('/');
        const ushort code = c.unicode();
        if ((code >= 128 && code <= 255) || (code < 128 && escaped.contains(char(code))))
            result += QLatin1Char('%') + QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0'));
        else
            result += c;
    }
    return result;
}

// Encodes the UTF-8 bytes, so é gives "%C3%A9" where encodeUrl gives "%e9". The slash is exempt so
// that path separators survive.
QString HtmlTemplateDocument::encodeUrlUtf8(const QString& s) const
{
    return QString::fromLatin1(s.toUtf8().toPercentEncoding("/~"));
}

// A refused request leaves the count unchanged, so a smaller one may still fit afterwards. The
// script error needs a script context; a call from C++ only gets false.
bool HtmlTemplateDocument::reserve(qint64 bytes)
{
    if (m_contentBytes + bytes <= maximumContentBytes) {
        m_contentBytes += bytes;
        return true;
    }
    if (context())
        context()->throwError(QScriptContext::RangeError,
                              QStringLiteral("the output is larger than %1 bytes").arg(maximumContentBytes));
    return false;
}

void HtmlTemplateDocument::write(const QString& val)
{
    // A QChar takes two bytes in memory, so text alone reaches the limit at 134217728 characters.
    if (reserve(qint64(val.size()) * 2))
        m_text += val;
}

void HtmlTemplateDocument::writeln(const QString& val)
{
    if (reserve(qint64(val.size() + 1) * 2)) {
        m_text += val;
        m_text += QLatin1Char('\n');
    }
}

void HtmlTemplateDocument::writeEncoded(const QString& val, bool onlyUC)
{
    write(encode(val, onlyUC));
}

void HtmlTemplateDocument::writelnEncoded(const QString& val, bool onlyUC)
{
    writeln(encode(val, onlyUC));
}

void HtmlTemplateDocument::addfile(const QString& src, const QString& dst, bool process)
{
    HtmlTemplateFile file;
    file.src = src;
    file.dst = dst;
    if (file.dst.isEmpty()) {
        QString name = src;
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // "img\logo.png" becomes "logo.png". Without a separator lastIndexOf gives -1 and mid(0)
        // keeps the whole name.
        file.dst = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    }
    file.process = process;
    file.line = templateLine();
    m_files.append(file);
}

void HtmlTemplateDocument::addData(const QString& dst, const QByteArray& data)
{
    // Room is reserved before the record exists, so a refused file leaves no empty entry in the
    // list.
    if (!reserve(data.size()))
        return;
    HtmlTemplateFile file;
    file.dst = dst;
    file.data = data;
    file.line = templateLine();
    m_files.append(file);
}

int HtmlTemplateDocument::templateLine() const
{
    const TwScriptRun* run = TwScriptRun::current();
    const int line = run ? run->currentLine() : 0;
    return line >= 1 && line <= m_templateLines.size() ? m_templateLines.at(line - 1) : 0;
}

void HtmlTemplateDocument::createfile(const QString& dst, const QString& content)
{
    // The bytes depend on the locale's encoding; createutf8file gives the same bytes everywhere.
    addData(dst, content.toLocal8Bit());
}

void HtmlTemplateDocument::createutf8file(const QString& dst, const QString& content)
{
    addData(dst, content.toUtf8());
}

void HtmlTemplateDocument::zipoutput(const QString& documentName)
{
    m_zipOutput = true;
    m_documentName = documentName;
}

void HtmlTemplateDocument::alert(const QString& text)
{
    if (TwScriptRun* run = TwScriptRun::current())
        run->alert(text);
    else
        qCInfo(lcOutput, "HTML: %s", qPrintable(text));
}

QString HtmlTemplateDocument::expandFilename(const QString& fn) const
{
    const QString path = m_project ? m_project->absoluteFilePath(fn, true) : fn;
    return QDir::fromNativeSeparators(path);
}

QString HtmlTemplateDocument::expandOutputFilename(const QString& fn) const
{
    // An absolute fn stays absolute, and cleanPath resolves ".." parts by text alone, so the
    // result may lie outside the output folder.
    return QDir::fromNativeSeparators(QDir::cleanPath(QDir(outputFolder()).absoluteFilePath(fn)));
}

QString HtmlTemplateDocument::expandVariables(const QString& fn) const
{
    return m_project ? m_project->expandPlaceholders(fn) : fn;
}

QString HtmlTemplateDocument::relativeOutputFilename(const QString& fn) const
{
    return QDir::fromNativeSeparators(QDir(outputFolder()).relativeFilePath(fn));
}

QString HtmlTemplateDocument::relativeFilename(const QString& fn) const
{
    return QDir::fromNativeSeparators(m_project ? m_project->relativeFilePath(fn) : fn);
}

void HtmlTemplateDocument::removefile(const QString& fn)
{
    // Searches from the end, so of two records with the same dst the later one goes and the
    // earlier stays. Its data size is given back to the count; a record from addfile holds no data
    // and gives back 0.
    for (int i = m_files.size() - 1; i >= 0; --i) {
        if (m_files.at(i).dst == fn) {
            m_contentBytes -= m_files.at(i).data.size();
            m_files.remove(i);
            return;
        }
    }
}

QString HtmlTemplateDocument::removeTags(const QString& s) const
{
    // The skin texts remove tags the same way (removeHtmlTags); the skin model sits above this
    // library, so the expression is repeated here.
    static const QRegularExpression tag(QStringLiteral("<(.)[^>]*>"));
    QString result = s;
    return result.remove(tag);
}

void HtmlTemplateDocument::addPreviewImage(const QString& dst, int w, int h, int q)
{
    if (!m_project || w <= 0 || h <= 0)
        return;
    const QImage preview = m_project->previewImage(w, h);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The suffix of dst picks the image format: "preview.png" is encoded as "PNG".
    const QByteArray format = QFileInfo(dst).suffix().toUpper().toLatin1();
    if (!preview.save(&buffer, format.constData(), q))
        qCWarning(lcOutput, "The preview picture %s could not be encoded", qPrintable(dst));
    addData(dst, bytes);
}
