// The script object "document" of a template's document script: it collects the page's text and
// the files that go with it (HtmlTemplateFile records) and offers encoding and path operations.
// Nothing is written while the script runs; HtmlTemplateOutput writes what was collected, and
// confines it to the output folder or package there.
//
// Threads: created on the caller's thread; its methods are called from the script host's worker
// while the caller waits for the run (TwScriptHost.h), afterwards on the caller's thread again.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QScriptable>
#include <QString>
#include <QVector>

class TwProject;

// One file of the output.
struct HtmlTemplateFile {
    // A file to take over from the template folder; empty for generated content.
    QString src;
    // The name in the output: relative to the page's folder, or the entry name in the package.
    QString dst;
    // The content when src is empty.
    QByteArray data;
    // Recorded as passed; no step of the output uses it.
    bool process = false;
    // The template line that added the record, for error messages; 0 when unknown.
    int line = 0;
};

class HtmlTemplateDocument : public QObject, protected QScriptable {
    Q_OBJECT

public:
    // What one run may collect, text and generated files together: far above any page, far below
    // what would exhaust memory when a script appends in a loop.
    static constexpr qint64 maximumContentBytes = qint64(256) << 20;

    HtmlTemplateDocument(TwProject* project, const QString& outputFile);

    const QString& text() const { return m_text; }
    const QVector<HtmlTemplateFile>& files() const { return m_files; }
    bool zipOutput() const { return m_zipOutput; }
    const QString& documentName() const { return m_documentName; }
    const QString& outputFile() const { return m_outputFile; }
    // The folder of the output file, without a trailing "/".
    QString outputFolder() const;
    // The template line of each script line (HtmlTemplate::documentLines), for the records' lines.
    void setTemplateLines(const QVector<int>& lines) { m_templateLines = lines; }

    Q_INVOKABLE QString encode(const QString& s, bool onlyUC = false) const;
    Q_INVOKABLE QString encodeUrl(const QString& s) const;
    Q_INVOKABLE QString encodeUrlUtf8(const QString& s) const;
    Q_INVOKABLE void write(const QString& val);
    Q_INVOKABLE void writeln(const QString& val);
    Q_INVOKABLE void writeEncoded(const QString& val, bool onlyUC = false);
    Q_INVOKABLE void writelnEncoded(const QString& val, bool onlyUC = false);
    Q_INVOKABLE void addfile(const QString& src, const QString& dst = QString(), bool process = false);
    Q_INVOKABLE void createfile(const QString& dst, const QString& content);
    Q_INVOKABLE void createutf8file(const QString& dst, const QString& content);
    Q_INVOKABLE void zipoutput(const QString& documentName);
    Q_INVOKABLE void alert(const QString& text);
    Q_INVOKABLE QString expandFilename(const QString& fn) const;
    Q_INVOKABLE QString expandOutputFilename(const QString& fn) const;
    Q_INVOKABLE QString expandVariables(const QString& fn) const;
    Q_INVOKABLE QString relativeOutputFilename(const QString& fn) const;
    Q_INVOKABLE QString relativeFilename(const QString& fn) const;
    Q_INVOKABLE void removefile(const QString& fn);
    Q_INVOKABLE QString removeTags(const QString& s) const;
    Q_INVOKABLE void addPreviewImage(const QString& dst, int w, int h, int q = 90);

private:
    // Counts bytes against maximumContentBytes; false (with a script error) when they do not fit.
    bool reserve(qint64 bytes);
    void addData(const QString& dst, const QByteArray& data);
    // The template line of the statement running now; 0 when unknown.
    int templateLine() const;

    TwProject* m_project;
    QString m_outputFile;
    QString m_text;
    QVector<HtmlTemplateFile> m_files;
    bool m_zipOutput = false;
    QString m_documentName;
    qint64 m_contentBytes = 0;
    QVector<int> m_templateLines;
};
