// The writer of an object movie's player configuration, and the skeleton of the interactive
// outputs (HTML5, Flash 9/10) built on it.
//
// The configuration is an XML document with the root element "vrobject": how many frames the
// movie has and how they are laid out, where the pictures or level tiles lie, how the view starts,
// how it rotates by itself, how mouse, keyboard and wheel control it, its user data and its
// hotspots. One run of createOutput computes the frame and window sizes, lets the concrete writer
// load its skin, builds the document, exports the frames (plain pictures or multiresolution level
// tiles), exports the hotspot pictures, lets the writer add its player code, collects the list of
// written files and leaves the document text in the form values for the output's template.
//
// A writer is made for one output, runs createOutput once and is deleted. It lives on the
// user-interface thread; the image work inside it runs on the image engine's thread pool and is
// waited for.
#pragma once

#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

class RtvConfigObjectOutputPlayer;
class Skin;
class TwImage;
struct TwLevelTileFrame;
class TwObjectImage;
class TwObjectProject;
class TwProgress;

// The values of the %-placeholders of a tile name: c the frame's grid index, r the level's index
// from the largest, l from the smallest, x and y the tile's column and row.
using TwTilePlaceholders = QMap<QChar, int>;

// The tile name with every %-placeholder ("%", any number of "0", a letter) replaced by the
// letter's value (0 when absent; plus 1 for an upper-case letter), padded with "0" to one digit
// more than the zeros written. A "%" without a letter after it (at the end, or followed only by
// zeros) stays as literal text.
QString expandTilePlaceholders(const QString& name, const TwTilePlaceholders& values);

// A part of the names of files an output writes: literal text, or a number standing for every
// value from `from` up to below `to` (every value from `from` on when `to` is below 0), written in
// decimal with at least `digits` digits, padded with "0" in front as expandTilePlaceholders writes
// a placeholder. counts says what the number counts ("frame", "state", "tile row" ...): names of
// the same parts give one file the same meaning.
struct TwFileNamePart {
    TwFileNamePart() = default;
    explicit TwFileNamePart(const QString& literal) : text(literal) {}
    static TwFileNamePart number(int digits, qint64 from, qint64 to, const QString& counts)
    {
        TwFileNamePart part;
        part.digits = digits;
        part.from = from;
        part.to = to;
        part.counts = counts;
        return part;
    }

    QString text;
    int digits = 0;  // above 0 for a number
    qint64 from = 0;
    qint64 to = -1;
    QString counts;
};
// The names of files: their parts one after the other.
using TwFileNames = QVector<TwFileNamePart>;

// Files an output writes: one file, or a family of numbered ones, as the export compares them with
// the files of the project's other outputs (TwOutputExport).
struct TwOutputFiles {
    // How a clash names them: a file, a page, pictures of an image folder, level tiles.
    enum class Kind { File, Page, ImageFolder, LevelTiles };
    Kind kind = Kind::File;
    // As the output names them, absolute: the file, the image folder, the tile name pattern.
    QString path;
    // The absolute name of every file.
    TwFileNames names;
    // Every setting that decides the files' bytes besides the name: the files of two outputs that
    // have one name, names of the same parts and equal content are the same bytes (the pictures and
    // their processing are the project's, the same for all of its outputs). Empty for files that
    // are the output's own, never the same as another output's (a movie, a page).
    QString content;
    // The folder (absolute) that the writer keeps these files in: it refuses to write one through
    // a symbolic link on the way, or that is the file itself, which leads out of that folder or to
    // nothing (HtmlTemplateOutput::destinationFile). Empty where the writer writes through any link.
    QString confinedTo;

    // One file of the absolute name, which the path gives cleaned.
    static TwOutputFiles oneFile(Kind kind, const QString& name, const QString& content = QString());
};

class TwXmlVrObject {
    Q_DECLARE_TR_FUNCTIONS(TwXmlVrObject)
public:
    // The level tiles the item's writer writes as files (the HTML5 and Flash 9/10 writers run
    // tileImages): path is the tile name pattern made absolute against the output file's folder,
    // the names its placeholders over the frames, levels and tile columns the project and the
    // settings give (tile rows without end: they follow from each frame's picture). None when
    // level tiles are off, no files are generated or every level is embedded or without a width.
    static QList<TwOutputFiles> levelTileFiles(const TwObjectProject* project, const RtvConfigObjectOutputPlayer* item);

    TwXmlVrObject(TwObjectProject* project, RtvConfigObjectOutputPlayer* outputItem, QVariantMap* formValues);
    virtual ~TwXmlVrObject();

    TwXmlVrObject(const TwXmlVrObject&) = delete;
    TwXmlVrObject& operator=(const TwXmlVrObject&) = delete;

    // Copies writtenFiles into the output item's list of written files and stores them, relative
    // to the output file's folder, under "_tw_filelist" of the form values.
    virtual void storeFileList();
    // The whole run; progress may be null. 0 on success; -1 when the output cannot be made (no
    // output file name, an output size or window of 0, a tile name pattern that leads outside the
    // output folder, a cancel, a file that could not be written): errorString() says why, and it
    // was reported through progress.
    virtual int createOutput(TwProgress* progress);
    // addInput, addControl, addView, addAutorotate, addUserdata and addHotspots, in this order.
    virtual void addConfigElements(QDomElement root);
    // The sections of the document; each appends its element(s) to root and returns it.
    virtual QDomElement addHotspots(QDomElement root);
    virtual QDomElement addUserdata(QDomElement root);
    virtual QDomElement addView(QDomElement root);
    virtual QDomElement addAutorotate(QDomElement root);
    virtual QDomElement addControl(QDomElement root);
    virtual QDomElement addInput(QDomElement root);
    // Level tiles when the output has them switched on, else the frame pictures.
    virtual void addImages(TwProgress* progress);
    // Hooks of the concrete writers; nothing here. prepareImages runs before the first file is
    // written: a writer that reads its frames there leaves every file as it was when one of them
    // cannot be read.
    virtual void prepareImages(TwProgress* progress);
    virtual void exportHotspotImages(TwProgress* progress);
    virtual void addSkin(TwProgress* progress);
    virtual void writePlayer();
    // Appends text to messages.
    virtual void addFile(const QString& text);
    // An embedded level's tile; nothing here (the Flash writer keeps it as an asset).
    virtual void addTileImage(TwImage* tile, int quality, int column, int row, const QString& name, int level);
    // Cuts one level picture into tiles of tileWidth x tileHeight (plus overlap pixels on every
    // side) and writes them under the expanded name, or hands them to addTileImage when embed.
    virtual void saveTiles(TwImage* level, int tileWidth, int tileHeight, const QString& name, int quality,
                           TwTilePlaceholders& placeholders, TwProgress* progress, int overlap, bool embed,
                           int levelIndex);
    // Builds and tiles every level of one frame: picture is the frame after the first stage of
    // the processing chain, index its grid index.
    virtual void addLevels(TwImage* picture, QSharedPointer<TwObjectImage> cell, int index, TwProgress* progress,
                           TwProgress* subProgress);
    // The frame pictures; nothing here.
    virtual void exportImages(TwProgress* progress);
    // The level tiles of every frame of the grid; with generateFiles off nothing is loaded or
    // written. A frame whose picture cannot be loaded gets no tiles and is reported once for the
    // run; where the project asks it (TwObjectProject::unreadablePictures), createOutput then fails
    // the run, as that frame keeps the tiles an earlier export left.
    virtual void tileImages(TwProgress* progress, bool generateFiles);
    // Whether the frames are files beside the output (true here).
    virtual bool hasExternalImages();

    // name after the project's placeholders, absolute against the folder of the output file and
    // cleaned (an empty name gives that folder).
    QString outputFolderPath(const QString& name) const;
    // The same against the folder of the output's HTML page.
    QString htmlFolderPath(const QString& name) const;

    // The text handed on under "_tw_object": the XML declaration, a line feed and the document
    // indented by 2.
    QString documentText() const;

    // Why the last run failed; empty after a successful one.
    QString errorString() const { return m_errorString; }

    QStringList messages;
    // Absolute path of every file this run wrote, in the order written; only files written whole.
    QStringList writtenFiles;
    int startColumn = -1;
    int startRow = -1;
    int startState = -1;
    // Pixel size of one exported frame; 0 until createOutput computes it.
    int tileWidth = 0;
    int tileHeight = 0;
    // Player window; -1 until createOutput reads it.
    int windowWidth = -1;
    int windowHeight = -1;
    // The project's output picture size with cropping applied, taken at construction.
    int outputWidth = 0;
    int outputHeight = 0;
    TwObjectProject* project = nullptr;
    RtvConfigObjectOutputPlayer* outputItem = nullptr;
    // Owned by the caller; may be null for createOutput, not for storeFileList.
    QVariantMap* formValues = nullptr;
    // Loaded by the concrete writer's addSkin and owned by it; null here.
    Skin* skin = nullptr;
    QDomDocument document;
    // A level picture of more pixels than this is held as a tiled image, its tiles paged to the
    // swap file within the tile cache's budget.
    qint64 tiledLevelPixels = 25000000;

protected:
    // Notes the first failure of the run (later ones go to the debug channel only) and reports it
    // through progress when given.
    void fail(const QString& message, TwProgress* progress = nullptr);
    bool failed() const { return !m_errorString.isEmpty(); }

private:
    // Steps 2 to 7 of the run: the window and frame sizes from the settings and the cropped output
    // size. False, through fail(), for sizes that come out empty (no output size, a window of 0,
    // a tile width or zoom that leaves no frame) instead of dividing by zero.
    bool computeSizes(TwProgress* progress);
    // Whether the run ends here: it failed, or the user cancelled through progress (which fails
    // it with a message).
    bool stopped(TwProgress* progress);
    // The tile name pattern made absolute against the output file's folder (its $-placeholders
    // expanded); empty, with *refusal saying why, for a pattern that is empty, absolute or holds
    // "..", before or after the expansion, or that leads outside that folder.
    QString tilePatternPath(QString* refusal) const;

    QString m_errorString;
    // While tileImages hands a frame to addLevels: what addLevels may do with the frame's memory
    // (TwXmlVrObjectTiles.cpp); null otherwise.
    TwLevelTileFrame* m_levelTileFrame = nullptr;
    // Set when the level-tile run must end before the next frame: a tile name that leads outside
    // the output folder, a tile that could not be written, memory that ran out.
    bool m_tilesStopped = false;
    // The report of the frames tileImages could not load; empty when every frame was tiled.
    QString m_framesWithoutTiles;
};
