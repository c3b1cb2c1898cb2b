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

#include <QCoreApplication>
#include <QString>
#include <QVector>

class SkinElement;
class SkinSound;
class SkinTextParser;

class Skin {
    Q_DECLARE_TR_FUNCTIONS(Skin)
public:
    // An empty skin: 640 x 480, margins 0, grid 1, an empty root, no sounds, no file name.
    Skin();
    virtual ~Skin();

    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    // Grid 1, canvas 640 x 480, a new empty root, no sounds. Margins, file name and version stay.
    void clear();

    // Gives every element below the root a unique codeName: identifierFromId of the lower-case
    // id, with 0, 1, 2 ... appended while the name is taken. Elements are named in the order of
    // a work stack, so the children of one parent are named from the last to the first and a
    // whole subtree before its earlier siblings. The root keeps an empty code name.
    void prepareCodeIds();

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
};
