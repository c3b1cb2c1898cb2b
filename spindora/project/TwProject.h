// The base of a project: its XML document, where the project file lies, the conversion of image
// and output file names between the stored form (relative to a base folder, "/" separators) and
// absolute paths, the placeholders of output file names, and the modified state. Windows,
// dialogs, writers and template scripts reach a project only through the virtual operations; the
// object project (TwObjectProject) is the one concrete project.
#pragma once

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QImage>
#include <QObject>
#include <QString>

class TwProgress;

class TwProject : public QObject {
    Q_OBJECT
public:
    TwProject();
    ~TwProject() override;

    // Stores path with a trailing "/"; with a project file set, relative to the project file's
    // folder when that is at most one level up ("" for the folder itself, "../x/" one level up).
    virtual void setBasePath(const QString& path);
    // The stored base path, or with absolute set the folder it names, ending in "/".
    virtual QString basePath(bool absolute) const;
    // Both do nothing here and answer 1.
    virtual int load(const QString& fileName, TwProgress* progress);
    virtual int save(const QString& fileName, TwProgress* progress);
    // Replaces "$n", "$p", "$d/", "$d", "$f" (only when the project has a name) and "$t".
    virtual QString expandPlaceholders(const QString& text) const;
    // name resolved against basePath(expand); empty and absolute names come back as they are.
    virtual QString absoluteFilePath(const QString& name, bool expand) const;
    virtual QString projectName(bool withPath) const;
    // path relative to basePath(true) when the base is an absolute folder and path lies at most
    // one level above it; otherwise path unchanged.
    virtual QString relativeFilePath(const QString& path) const;
    // Remembers the document as it stands as the saved state (and drops markModified's mark).
    virtual void setUnmodified();
    // True when the document differs from the saved state, never before the first load or save;
    // or after markModified.
    virtual bool isModified();
    // A change the document does not show (a picture replaced in its own file, an image
    // sequence's image pointed at another file): isModified answers true until the next load,
    // save or setUnmodified.
    void markModified() { m_modifiedMark = true; }
    virtual bool isNullProject() const;
    virtual QImage previewImage(int width, int height);

    QDomDocument& document() { return m_document; }
    const QDomDocument& document() const { return m_document; }
    // The document as text with indent 2: the form compared by isModified and written to disk.
    QString documentText() const { return m_document.toString(2); }

    // path with "/" appended when it is not empty and lacks one.
    static QString withTrailingSlash(const QString& path);
    // How a project saved as projectFile names the absolute folder: relative to the project
    // file's folder where folder lies in it or at most one level up ("." for that folder itself),
    // else absolute; cleaned, "/" separators, no trailing "/". Without a project file, absolute.
    // A relative answer names folder both from the project file's folder as spelled and from
    // where that folder really lies ("a/.." leads elsewhere when "a" is a link): a project is
    // found under either name, and its relative paths are read without asking the file system.
    static QString storedFolderPath(const QString& projectFile, const QString& folder);

    QString projectFile() const { return m_projectFile; }
    void setProjectFile(const QString& fileName) { m_projectFile = fileName; }
    QDateTime timestamp() const { return m_timestamp; }
    void setTimestamp(const QDateTime& timestamp) { m_timestamp = timestamp; }

protected:
    // The stored base path as setBasePath left it; the object project reads its own from the
    // configuration instead.
    QString storedBasePath() const { return m_basePath; }
    // The document text at the last load, save or setUnmodified; empty before.
    QString m_savedText;
    // Set by markModified; cleared wherever m_savedText is set.
    bool m_modifiedMark = false;
    QDomDocument m_document;

private:
    // The base-path rules of basePath(true) applied to a given stored path.
    QString absoluteBasePath(const QString& stored) const;

    QString m_basePath;
    QString m_projectFile;
    QDateTime m_timestamp;
};

// The folder of project templates ("general/template/dir", else Haldor/Templates below the
// per-user application-data folder, created when missing).
QDir projectTemplateDirectory();
// The folder of automatic backups (TarnwellSoftware/Autobackup below the application-data
// folder, created when missing).
QDir autobackupDirectory();
