// A skin: the overlay the object-movie player draws over the movie (buttons, texts, pictures,
// rectangles, containers, hotspot templates and node markers), with its canvas size, margins,
// editor grid and sounds. The element tree hangs below the root element, a plain element as large
// as the canvas that is never written itself.
//
// Ownership: the skin owns its root element (and through it every element), its sounds and its
// text parser. Writers of skin files and player code call prepareCodeIds first: the code names
// are valid until the tree or an id changes.
//
// Threads: no locks and no thread affinity; one thread at a time (the GUI thread, or the skin
// editor's preview worker while it generates code). prepareCodeIds writes into every element.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QVector>

class QDomDocument;
class SkinElement;
class SkinSound;
class SkinTextParser;
class ZipArchive;

class Skin {
    Q_DECLARE_TR_FUNCTIONS(Skin)
public:
    // An empty skin: 640 x 480, margins 0, grid 1, an empty root, no sounds, no file name.
    Skin();
    virtual ~Skin();

    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    // What load and readXml answer besides 0: the file cannot be read, is no skin file or holds
    // no valid skin description. errorString() says what went wrong.
    static constexpr int ReadError = -2;
    // What save answers besides 0: the file cannot be written; an earlier file stays as it was.
    static constexpr int WriteError = 1;

    // Writes the skin as a .twsk file: a ZIP archive of the pictures, files and sounds, and
    // "skin.xml" last. The file is replaced only when written whole. 0 or WriteError.
    virtual int save(const QString& fileName);
    // Reads a .twsk file. 0, or ReadError when the file cannot be read as a ZIP archive (damaged,
    // an entry named outside the archive's folder, beyond the reader's limits), holds no
    // "skin.xml" or holds one that does not parse. Only a successful load replaces the skin's
    // content and sets its file name; on failure both stay as they were. Shows no message: GUI
    // callers show errorString() in a box titled messageTitle().
    virtual int load(const QString& fileName);
    // The part of load after the file was read into archive (the ZIP reader's own errors are
    // load's): 0 or ReadError; sets the file name to fileName on success.
    int loadArchive(ZipArchive& archive, const QString& fileName);

    // Grid 1, canvas 640 x 480, a new empty root, no sounds. Margins, file name and version stay.
    void clear();

    // Gives every element below the root a unique codeName: identifierFromId of the lower-case
    // id, with 0, 1, 2 ... appended while the name is taken. Elements are named in the order of
    // a work stack, so the children of one parent are named from the last to the first and a
    // whole subtree before its earlier siblings. The root keeps an empty code name.
    void prepareCodeIds();

    // The bytes of skin.xml for the skin (prepareCodeIds first); with an archive, the pictures,
    // files and sounds are added to it under the names skin.xml gives them, without one they go
    // into skin.xml as Base64 text (sounds are then left out).
    QByteArray writeXml(ZipArchive* archive);
    // Replaces the skin's content with what xml describes, taking the named entries from the
    // archive (or the Base64 text without one). 0, or ReadError when xml does not parse; then
    // nothing changed.
    int readXml(const QByteArray& xml, ZipArchive* archive);

    // The clipboard form of elements: one <elements> document holding them with their subtrees,
    // actions and modifiers, pictures and files as Base64 text.
    static QByteArray elementsToXml(const QVector<SkinElement*>& elements);
    // Reads such a document (from the clipboard: any text) and appends the elements it describes
    // to parent, a member of this skin. The new elements; none, with *error set, when it does not
    // parse.
    QVector<SkinElement*> elementsFromXml(const QByteArray& xml, SkinElement* parent, QString* error);

    // Parses a skin document (or a clipboard form) as the skin reader does: a document type
    // declaration (and with it any entity declaration) and references to entities are refused,
    // and so are nesting deeper than maxXmlDepth, more than maxXmlNodes nodes and more than
    // maxXmlSize bytes. False with a message for the user ("Error: ...\nLine ..., Column ...").
    static bool parseDocument(const QByteArray& xml, QDomDocument* document, QString* message);
    static constexpr int maxXmlDepth = 200;
    static constexpr qint64 maxXmlNodes = 1000000;
    static constexpr qint64 maxXmlSize = 32 * 1024 * 1024;

    // What went wrong in the last load, readXml or save that failed.
    QString errorString() const { return m_errorString; }
    // The title of the box that shows errorString(): "Skin".
    static QString messageTitle();
    // What the skin editor tells the user after loading a skin whose version() is above 1.
    static QString newerVersionWarning();

    int width() const { return m_width; }
    void setWidth(int width) { m_width = width; }
    int height() const { return m_height; }
    void setHeight(int height) { m_height = height; }
    // What the player leaves around the movie for the skin.
    int marginLeft() const { return m_marginLeft; }
    void setMarginLeft(int margin) { m_marginLeft = margin; }
    int marginTop() const { return m_marginTop; }
    void setMarginTop(int margin) { m_marginTop = margin; }
    int marginRight() const { return m_marginRight; }
    void setMarginRight(int margin) { m_marginRight = margin; }
    int marginBottom() const { return m_marginBottom; }
    void setMarginBottom(int margin) { m_marginBottom = margin; }
    // The file last loaded successfully; empty until then.
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& fileName) { m_fileName = fileName; }
    // The editor's snapping grid in pixels; 1 or less means none.
    int grid() const { return m_grid; }
    void setGrid(int grid) { m_grid = grid; }
    // The format version of the file read (0 for a file without one). Element reading converts
    // old files while it is 0; a skin never read has the version it was given (0 at first).
    int version() const { return m_version; }
    void setVersion(int version) { m_version = version; }

    SkinElement* rootElement() const { return m_rootElement; }
    // Installs the evaluator of Text elements with textExec; the skin owns and deletes it (and
    // any parser installed before). Null for none.
    SkinTextParser* textParser() const { return m_textParser; }
    void setTextParser(SkinTextParser* parser);

    const QVector<SkinSound*>& sounds() const { return m_sounds; }
    // Takes ownership; index clamped to the list.
    void insertSound(int index, SkinSound* sound);
    void appendSound(SkinSound* sound);
    // Gives up ownership of the sound at index; null when out of range.
    SkinSound* takeSound(int index);

private:
    void deleteSounds();
    int fail(const QString& message);

    int m_width = 640;
    int m_height = 480;
    int m_marginLeft = 0;
    int m_marginTop = 0;
    int m_marginRight = 0;
    int m_marginBottom = 0;
    QString m_fileName;
    int m_grid = 1;
    int m_version = 0;
    SkinElement* m_rootElement = nullptr;
    SkinTextParser* m_textParser = nullptr;
    QVector<SkinSound*> m_sounds;
    QString m_errorString;
};

// The folder of the skin files: the setting "general/skin/dir" as it is when not empty, else
// "TarnwellSoftware/Skins" below the per-user data folder (created when missing).
QDir skinDirectory();
// The folder of the Flash 8 controllers: the setting "general/controller/dir" as it is when not
// empty, else "TarnwellSoftware/Flash8Controller" below the per-user data folder (created).
QDir flashControllerDirectory();
