// The project of an object movie: a grid of pictures of one object taken at successive turns of
// a turntable (columns), at several camera heights (rows), in several states of the object
// (states) and in several animation frames (animations). It owns the project document and the
// configuration tree over it, holds one shared image cell per grid position, loads and saves the
// project file, and keeps the grid and the configuration's image list in step.
//
// Grid index: cell (column c, row r, state s, animation a) is c + columns * (r + rows * (s +
// states * a)); columns vary fastest. A row of the grid is the run of `columns` cells that starts
// at a multiple of `columns`.
//
// The project and its cells live on the user-interface thread only.
#pragma once

#include "spindora/core/TwSafeXml.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/project/TwProject.h"

#include <QDir>
#include <QImage>
#include <QMap>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QVector>

#include <functional>
#include <memory>

class QElapsedTimer;
class RtvConfigObject;
class TwImage;
class TwMaskMapCache;
struct TwRgbaF;
class TwProgress;
class TwTemporarySetting;
struct TwMaskPoly;

// A QuickTime VR object movie opened as the input of a project (input type "qtvr"). The movie
// reader belongs to the object-movie output code; it plugs in through
// TwObjectProject::setMovieInputFactory. Without a factory a "qtvr" project loads with an empty
// 1 x 1 grid and its cells have no pictures.
class TwObjectMovieInput {
public:
    virtual ~TwObjectMovieInput();
    // Opens the movie file; 0 on success.
    virtual int open(const QString& fileName) = 0;
    // Why the last open failed, translated (as "it is not a QuickTime movie"); empty by default.
    virtual QString errorString() const;
    virtual int columns() const = 0;
    virtual int rows() const = 0;
    virtual int states() const = 0;
    // The encoded picture of the image track's sample for a grid index; empty when there is none.
    virtual QByteArray imageSample(int index) const = 0;
    // The encoded picture of the hotspot track's sample; empty when there is none.
    virtual QByteArray hotspotSample(int index) const = 0;
    // Copies the movie's start view, control settings and user data into the configuration once
    // the grid has the movie's dimensions. Does nothing by default.
    virtual void importSettings(RtvConfigObject* configuration) const;
};

// What prepareOutputImages renders (see the processing chain). The output writers fill one of
// these from their settings: output size, quality and format, and for the Flash output the
// preview settings; the HTML5 writer asks for no preview.
struct TwOutputImageOptions {
    enum class Format { Png, Jpeg };
    // The toning of the preview pictures, as the player's "preview" setting numbers it.
    enum class Preview { None = 0, Grey = 1, Colour = 2, Sepia = 3 };

    Format format = Format::Jpeg;
    // JPEG quality of the main pictures; part of what the cache is kept for in either format.
    int quality = 90;
    // Size of the main pictures.
    QSize size;
    Preview preview = Preview::None;
    int previewQuality = 0;
    // A side below 1 makes no preview and leaves the cells' preview caches as they are.
    QSize previewSize {-1, -1};

    // How the cells go through the chain; both give the same pictures. Pipelined: pixel buffers
    // are reused from cell to cell, cells with the same mask share its distance map, and the next
    // pictures are decoded on loader threads while the current one is processed; when the
    // pictures are decoded reduced (small outputs), whole cells go to workers instead, one per
    // thread within the tile budget. OneAtATime: each cell is loaded and processed on its own, in
    // fresh memory.
    enum class Execution { Pipelined, OneAtATime };
    Execution execution = Execution::Pipelined;
    // Only the cells of the first this many states are rendered (a writer that shows state 0
    // only asks for 1); 0 renders every state.
    int stateLimit = 0;

    // How JPEG pictures are decoded. Reduced: when the output is at most a quarter of the crop
    // across (and down), the picture is decoded at 1/2, 1/4 or 1/8 of its size (libjpeg-turbo's
    // scaled decoding), leaving at least a factor of two to the filtered resample; the pictures
    // differ from Full's by a bounded amount (see the processing chain). Full: always the whole
    // picture.
    enum class Decoding { Reduced, Full };
    Decoding decoding = Decoding::Reduced;
};

// Parameters of the encoded output pictures the cells cache (see the processing chain).
struct TwOutputCacheParameters {
    int quality = 0;
    int previewQuality = 0;
    int width = 0;
    int height = 0;
    int previewWidth = 0;
    int previewHeight = 0;
    int previewMode = 0;
};

class TwObjectProject : public TwProject {
    Q_OBJECT
public:
    // Load results beside 0 (success) and -1 (file cannot be opened).
    static constexpr int LoadXmlError = -2;
    // Grids larger than this are refused as damaged input (72 columns x 36 rows x 10 states is
    // 25920 cells); a dimension above it is clamped when read from a file.
    static constexpr qint64 maximumCells = 1 << 18;

    // Limits of a project file, so that a file passed on by someone else can neither crash the
    // program nor take the machine's memory (see TwSafeXml). The node limit counts the file's
    // nodes and those that loading adds: the configuration tree's (a node per list item, fixed
    // parts per output) and the grid's (spindora/project/bench/bench_projectload measures them).
    // A load within the limits peaks below 900 MB, a load and a save below 1.1 GB. Far above any
    // real project: a project of 72 x 18 x 4 pictures with an offset for each and 40 hotspots
    // placed on every second one is 25 MB with 1.5 million nodes at depth 6; it loads in 2 s
    // with a peak of 460 MB.
    static constexpr qint64 maximumFileSize = qint64(64) * 1024 * 1024;
    static constexpr qint64 maximumNodes = qint64(3) * 1000 * 1000;
    static constexpr int maximumDepth = 256;
    static TwSafeXml::Limits fileLimits();

    TwObjectProject();
    ~TwObjectProject() override;

    // --- Lookup -------------------------------------------------------------------------------
    // The cell, or null when a coordinate is negative or not below its dimension.
    TwObjectImagePtr image(int column, int row, int state = 0, int animation = 0) const;
    TwObjectImagePtr imageAt(int index) const;
    int imageIndex(int column, int row, int state = 0, int animation = 0) const;
    // Index of the cell that holds exactly this object, or -1.
    int indexOfImage(const TwObjectImage* image) const;
    int indexOfImage(const TwObjectImagePtr& image) const { return indexOfImage(image.data()); }
    // Decomposition of indexOfImage; -1 for an image not in the grid.
    int columnOfImage(const TwObjectImage* image) const;
    int rowOfImage(const TwObjectImage* image) const;
    int stateOfImage(const TwObjectImage* image) const;
    int animationOfImage(const TwObjectImage* image) const;
    int imageCount() const { return m_images.size(); }
    const QVector<TwObjectImagePtr>& images() const { return m_images; }

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int states() const { return m_states; }
    int animations() const { return m_animations; }
    // Resizes the grid keeping the cells whose coordinates stay inside; the others go to the
    // spare project (cells with a file name) or are let go. Arguments below 1 count as 1; a grid
    // of more than maximumCells cells is refused (nothing changes, false).
    bool setDimensions(int columns, int rows, int states, int animations);

    // 0 "images", 1 "strip", 2 "qtvr", 3 "sequence"; 0 without configuration.
    int inputType() const;

    int thumbnailSize() const { return m_thumbnailSize; }
    void setThumbnailSize(int size) { m_thumbnailSize = size; }
    bool autoGrow() const { return m_autoGrow; }
    void setAutoGrow(bool value) { m_autoGrow = value; }
    bool autoShrink() const { return m_autoShrink; }
    void setAutoShrink(bool value) { m_autoShrink = value; }
    // The project that receives pictures dropping out of this grid (the light table's strip).
    // Not owned.
    TwObjectProject* spareProject() const { return m_spareProject; }
    void setSpareProject(TwObjectProject* project) { m_spareProject = project; }
    // The folder of the picture last added to the grid by hand (the light table's import and file
    // drops), where the next import starts; empty until then. Not saved with the project.
    QString lastImportFolder() const { return m_lastImportFolder; }
    void setLastImportFolder(const QString& folder) { m_lastImportFolder = folder; }

    // --- Grid editing (TwObjectProjectGrid.cpp) ----------------------------------------------
    // Places image at index (negative: the first empty cell, else a new column, else the spare
    // project); false only when a negative index finds no place at all.
    bool insertImage(const TwObjectImagePtr& image, int index, bool cascade);
    bool insertImageAt(const TwObjectImagePtr& image, const TwObjectImagePtr& before, bool cascade);
    // Drag and drop within the grid.
    void moveImage(const TwObjectImagePtr& target, const TwObjectImagePtr& image);
    void removeImage(const TwObjectImagePtr& image);
    void swapImages(const TwObjectImagePtr& a, const TwObjectImagePtr& b);
    void swapImagesAt(int i, int j);
    void setAllImagesSelected(bool value);
    QVector<TwObjectImagePtr> selectedImages() const;

    // --- Offsets and dewobble (TwImageOffsets.cpp) --------------------------------------------
    // Each sets both outputs; positive x is right, positive y down.
    void rowOffset(int& dx, int& dy, int row, int column, int state) const;
    void dewobbleOffset(int& dx, int& dy, int row, int column, int state) const;
    void imageOffset(int& dx, int& dy, int row, int column, int state) const;

    // --- Masks (TwMaskPoly.cpp) ---------------------------------------------------------------
    // Refills list (deleting what it held) with the mask polygons that apply to the cell.
    void maskPolygons(QVector<TwMaskPoly*>& list, int column, int row, int state) const;
    // The one-bit mask of the cell for a processed picture of the given size.
    QImage maskImage(int column, int row, int state, const QSize& size, const QRect& cropRect,
                     float scale, const QPointF& offset) const;

    // --- Crop rectangle -----------------------------------------------------------------------
    // The configured crop (when enabled), else the picture's own rectangle (0, 0, w, h), or for
    // a null picture (0, 0) with the size outputSize(true).
    QRect cropRect(const TwImage* image) const;
    // cropRect moved by the cell's individual, row and dewobble offsets (when transform is on).
    QRect imageCropRect(const TwImage* image, int column, int row, int state) const;
    // The same for a picture of the given size.
    QRect imageCropRect(const QSize& pictureSize, int column, int row, int state) const;
    // The colour of the parts of a crop outside the picture: the crop node's background (transparent
    // black when it is marked transparent), transparent black without configuration.
    TwRgbaF cropBackground() const;

    // --- Processing chain (TwObjectProjectChain.cpp) -----------------------------------------
    // Every stage answers a new picture owned by the caller and leaves its input unchanged. A
    // rectangle whose left is right of its right or whose top is below its bottom (QRect()
    // for instance) stands for imageCropRect of the cell. A stage answers null for a null
    // picture and when a filter fails (memory or disk ran out); errorString() then says why.
    //
    // Crop with the background colour outside the picture, then levels and white balance.
    TwImage* applyCropAndLevels(TwImage* image, QRect rect, int column, int row, int state);
    // Unsharp mask (radius as set), then the cell's masks (column >= 0) with their feathered
    // edge: a mask vertex p lands on scale * (p - offset) - rect.topLeft(), the feather is scaled.
    TwImage* applySharpenAndMasks(TwImage* image, QRect rect, float scale, int column, int row, int state,
                                  QPointF offset);
    // Both stages.
    TwImage* processImage(TwImage* image, QRect rect, float scale, int column, int row, int state,
                          QPointF offset);
    // processImage(image, QRect(), 1, column, row, state, (0, 0)) of a picture it takes over: the
    // picture is freed once cropped, and afterCrop (when given) then runs, where a caller may
    // start decoding its next picture without a third full-size picture alive.
    TwImage* processTakenImage(std::unique_ptr<TwImage> image, int column, int row, int state,
                               const std::function<void()>& afterCrop);
    // The output picture of the cell at index: its picture loaded, cropped and levelled at full
    // size, resampled to width x height, sharpened and masked; a transparent picture of that size
    // for a cell without a loadable picture (*placeholder, when given, tells which). Null when
    // cancelled through progress or when a step failed (errorString() says why). The loaded
    // full-size picture is freed as soon as its crop is made; at most two full-size pictures live
    // at a time.
    // With reducedDecoding, a JPEG picture may be decoded at a reduced size as
    // TwOutputImageOptions::Decoding::Reduced says.
    TwImage* outputImage(int index, int width, int height, TwProgress* progress, bool* placeholder = nullptr,
                         bool reducedDecoding = false);
    // The cell's picture source, with the reduction of a JPEG picture set when reducedDecoding
    // and the output of width x height is small enough against the cell's crop.
    TwPictureSource outputPictureSource(int index, int width, int height, bool reducedDecoding) const;
    // Renders and caches the encoded output pictures of every cell (JPEG or PNG of the options'
    // size, and unless the preview is None a toned JPEG preview of the preview size). Cells whose
    // caches are filled for the same options are not rendered again. False when cancelled or when
    // a cell could not be rendered (reported through progress->error and errorString()); the
    // options are then not stored, so that the next run renders every cell.
    [[nodiscard]] bool prepareOutputImages(const TwOutputImageOptions& options, TwProgress* progress);

    // --- Thumbnails, output size and preview (TwObjectProjectPreview.cpp) ---------------------
    // Rebuilds every cell's thumbnail in index order; then the project's timestamp becomes the
    // first cell's (except for movie input). False when cancelled through progress; the cells
    // whose thumbnails were not made then count as cancelled (TwObjectImage::thumbnailCancelled).
    bool updateThumbnails(TwProgress* progress);
    // The project's timestamp becomes the last-modified time of the first cell's picture file, as
    // updateThumbnails leaves it once that picture has loaded, without loading it (movie input
    // keeps its own): "$t" expands to it before the thumbnails are made.
    void takeTimestampFromFirstPicture();
    // The crop size when cropped and the crop is enabled, else the size of the first cell's
    // picture (loaded when not yet known; read from its file's header instead while
    // updateThumbnails runs, which reads the picture itself, and when its thumbnail was
    // cancelled; any size, down to 1 x 1 pixel); 1 x 1 when there is none.
    QSize outputSize(bool cropped) const;

    // --- Document -----------------------------------------------------------------------------
    // 0; -1 "File can't be opened!" (also for a file above maximumFileSize or not a regular
    // file); -2 "Error: ..." for text that is not well-formed XML or that the limits refuse (a
    // document type or entity declaration, deeper nesting than maximumDepth, more than
    // maximumNodes), and when memory ran out. A failed load changes nothing: the project file,
    // the document, the configuration and the grid stay as they were; only when memory ran out
    // while the new project was being built is the project left empty, without a project file.
    // Characters XML cannot hold are dropped from the text, with a load warning.
    int load(const QString& fileName, TwProgress* progress) override;
    // Writes to fileName (empty: the current project file) through a temporary file that
    // replaces the old one only when complete; -1 on failure, the project staying modified and
    // as it was. Under a given name the pictures of a picture list and the folder of an image
    // sequence are named from the new file (TwProject::storedFolderPath for the folder), so that
    // they name the same files and folder as before.
    int save(const QString& fileName, TwProgress* progress) override;
    // Writes the document (after syncImagesToConfig) to fileName without changing the project's
    // own file name or modified state; 0 or -1. The replaced file is left intact on failure.
    // Characters XML cannot hold are dropped from the document first (TwSafeXml::cleanDocument),
    // and text that would still not be well-formed XML is never written.
    int writeXml(const QString& fileName);
    // The message of the last failed load, setXml, save, writeXml or processing step (translated).
    QString errorString() const { return m_errorString; }
    // Replaces the whole document by text; 0, or -2 for text that is not well-formed XML or that
    // the limits of load refuse, in which case nothing changes. The project file stays as it is.
    int setXml(const QString& text);
    QString toXml() const { return documentText(); }
    void syncImagesToConfig();
    void loadImagesFromConfig();
    // Expands the placeholders inside the user-data fields, in field order.
    void expandUserdataPlaceholders();
    // Forgets the output cache parameters and every cell's encoded output pictures.
    void clearImageCache();
    // What prepareOutputImages and the level tiles make of a cell whose picture cannot be read
    // whole (no picture, a missing file, one cut short or that does not decode). Placeholder: a
    // transparent picture of the output size (the level tiles: none for the frame, reported).
    // Fail: the run fails, naming the picture (unreadableMessage). The export (TwOutputExport)
    // asks Fail while its writers run: a frame that went out empty would replace the good one an
    // earlier export wrote.
    enum class UnreadablePictures { Placeholder, Fail };
    UnreadablePictures unreadablePictures() const { return m_unreadablePictures; }
    void setUnreadablePictures(UnreadablePictures value) { m_unreadablePictures = value; }
    // Why the cell at index has no picture to render: its file is missing, cannot be read, or it
    // names none; a movie input's frame that cannot be read.
    QString unreadableMessage(int index) const;
    // Every cell of the first stateLimit states (0: of all) whose picture file changed since its
    // thumbnail or its encoded output pictures were made or tried is made again
    // (TwObjectImage::fileChange): what an export writes comes from the files as they are. A look
    // at each file; a picture is read only where its file changed, the thumbnails made as
    // updateThumbnails makes them, under progress (whose text, maximum and value are put back
    // after) with its Cancel. False when cancelled: the changed cells then keep no encoding.
    [[nodiscard]] bool updateChangedCells(int stateLimit, TwProgress* progress);
    TwOutputCacheParameters outputCacheParameters() const { return m_outputCache; }
    void setOutputCacheParameters(const TwOutputCacheParameters& parameters) { m_outputCache = parameters; }

    // Imports a project file of the older panorama program (.obp) into the project as it stands
    // (TwObjectProjectObp.cpp); the project file becomes the same name with ".rtvr". 0 after an
    // import (also a partial one), -1 when the file cannot be opened: then the project keeps its
    // file name and the reason goes to errorString() and *errorMessage. Shows nothing; the window
    // shows ObpImport::openErrorText with the reason.
    int importObp(const QString& fileName, QString* errorMessage = nullptr);
    // writeXml of this project as a callable for the droplet dialog's setProjectWriter; answers
    // -1 once the project is gone.
    std::function<int(const QString&)> projectWriter();

    // --- Files the project reads ----------------------------------------------------------------
    // The skin file an output's "skinfile" setting names, after the placeholders: a relative name
    // lies in skinFolder (asked only for one), a name without suffix gets ".twsk". Empty for none.
    QString skinFilePath(const QString& setting, const std::function<QDir()>& skinFolder) const;
    // Every file the project reads, there or not yet: the project file, each cell's picture and
    // hotspot picture (every column, row, state and animation), the input movie and its hotspot
    // pictures, and what the outputs read (the HTML5 and Flash 9/10 skins, skinFilePath; the Flash
    // 8 loading picture). Keyed by where the file system puts each (resolvedFilePath), the value
    // its absolute path as the project names it. Exports and conversions never write one of them.
    QMap<QString, QString> readFiles(const std::function<QDir()>& skinFolder) const;

    // The configuration tree; null before the first load. Valid until the next load or setXml.
    RtvConfigObject* configuration() const { return m_configuration; }
    // The same root, handed to template scripts as their "config" object.
    QObject* scriptConfiguration() const;

    // The opened input movie of a "qtvr" project, or null.
    TwObjectMovieInput* movie() const { return m_movie.get(); }
    // Why the input movie of a "qtvr" project did not open, naming the file (translated; also
    // one of the load warnings); empty when it opened and for every other input.
    QString movieError() const { return m_movieError; }
    using MovieInputFactory = std::function<TwObjectMovieInput*()>;
    // Installs the reader of QuickTime VR object movies used by every project.
    static void setMovieInputFactory(MovieInputFactory factory);

    // Names of cells that began with a drive letter at the last load or setXml: such names of
    // the other system count as missing pictures and are reported once per load.
    QStringList driveLetterNames() const { return m_driveLetterNames; }
    // What the last load, setXml or loadImagesFromConfig could not carry out without stopping
    // (a sequence pattern stopped by its watchdog, names with drive letters), one translated
    // message each, for the window to show after the project opened.
    QStringList loadWarnings() const { return m_loadWarnings; }

    // --- TwProject ------------------------------------------------------------------------------
    // An image sequence's folder goes into its configuration too, and its cells follow it.
    void setBasePath(const QString& path) override;
    QString basePath(bool absolute) const override;
    QString expandPlaceholders(const QString& text) const override;
    QString projectName(bool withPath) const override;
    void setUnmodified() override;
    bool isModified() override;
    bool isNullProject() const override { return false; }
    // The picture of the start view fitted into width x height (aspect ratio kept): the
    // thumbnail for sizes within the thumbnail size, else the processed picture resampled; the
    // base preview when there is none.
    QImage previewImage(int width, int height) override;

signals:
    void columnsRowsChanged();
    void imagesUpdated();

private:
    // Makes a parsed document the project's, with a new configuration and grid built from empty
    // cells, and counts it as saved. Shared by load and setXml.
    void installDocument(const QDomDocument& parsed);
    // Whether the document's nodes and those its configuration tree would add stay within
    // maximumNodes; when not, errorString() says so.
    bool checkBuildCost(const QDomDocument& parsed, const TwSafeXml::ReadInfo& info);
    // The node the configuration tree of a document is built over.
    static QDomNode configurationRoot(const QDomDocument& document);
    // installDocument, then a warning for dropped characters. When memory ran out on the way the
    // project is left empty (clearDocument) and the answer is false, with errorString() set.
    bool installParsedDocument(const QDomDocument& parsed, const TwSafeXml::ReadInfo& info);
    // An empty project: no document, no configuration, no project file, a 1 x 1 grid.
    void clearDocument();
    // The base path of an image sequence set to name folder (absolute) from the project file by
    // storedFolderPath, until the returned setting goes without keep(); null when the stored text
    // already names it so (or has a drive letter of the other system) and nothing changed.
    std::unique_ptr<TwTemporarySetting> rebaseSequenceFolder(const QString& folder);
    // writeXml; on success *writtenText (when given) is the text written.
    int writeDocument(const QString& fileName, QString* writtenText);
    // "Error: %1" with the reader's line and column when it names them.
    static QString readErrorText(const TwSafeXml::Error& error);
    void rebuildConfiguration();
    // Puts a new empty cell of this project at index.
    void clearCell(int index);
    TwObjectImagePtr newCell();
    // Lets a cell go from this grid (its project pointer cleared).
    static void releaseCell(const TwObjectImagePtr& cell);
    void openMovie();

    // The two stages of the chain; with takeImage the stage owns image and frees it as soon as
    // it is no longer needed (so that a caller's full-size picture does not outlive the crop).
    TwImage* cropAndLevels(TwImage* image, bool takeImage, const QRect& rect);
    TwImage* sharpenAndMasks(TwImage* image, bool takeImage, const QRect& rect, float scale, int column, int row,
                             int state, const QPointF& offset, TwMaskMapCache* maskMaps);
    // outputImage for a picture already loaded (null when there is none), which it takes over;
    // the distance maps of the masks come from maskMaps when given; timer runs since the cell's
    // work began.
    // source says how the picture was decoded (its reduction). Without a picture, unreadable says
    // whether the cell gets the placeholder or fails, naming its picture (unreadableMessage).
    TwImage* renderOutputImage(int index, std::unique_ptr<TwImage> picture, const TwPictureSource& source,
                               int width, int height, TwProgress* progress, bool* placeholder,
                               TwMaskMapCache* maskMaps, const QElapsedTimer& timer,
                               UnreadablePictures unreadable = UnreadablePictures::Placeholder);
    // outputImage, with unreadable as renderOutputImage takes it; *source becomes the source the
    // picture was read from.
    TwImage* loadOutputImage(int index, int width, int height, TwProgress* progress, bool* placeholder,
                             bool reducedDecoding, UnreadablePictures unreadable, TwPictureSource* source);
    // False, with the reason noted, for an output size that cannot be made.
    bool checkOutputSize(int width, int height);
    // rect, or the cell's crop rectangle when rect is inverted.
    QRect stageRect(const TwImage* image, const QRect& rect, int column, int row, int state) const;
    // Notes a failed step of the chain in errorString() and the debug channel.
    void setChainError(const QString& message);

    // What a grid-wide loop's per-cell work reads from the configuration, read once for the loop
    // (see ConfigurationFreeze in TwObjectProject.cpp); null outside such loops.
    struct ConfigurationSnapshot;
    class ConfigurationFreeze;
    std::unique_ptr<ConfigurationSnapshot> m_snapshot;

    QVector<TwObjectImagePtr> m_images;
    int m_rows = 1;
    int m_columns = 1;
    int m_states = 1;
    int m_animations = 1;
    std::unique_ptr<TwObjectMovieInput> m_movie;
    int m_thumbnailSize = 256;
    // The thumbnails of cells in their order, their pictures decoded ahead on loader threads,
    // under progress (text, maximum the cells) with its Cancel; the cells not made then count as
    // cancelled where noteCancelled. False when cancelled.
    bool makeThumbnails(const QVector<TwObjectImagePtr>& cells, TwProgress* progress, const QString& text,
                        bool noteCancelled);

    // Set while updateThumbnails runs: the windows it lets refresh meanwhile read no picture.
    bool m_makingThumbnails = false;
    bool m_autoGrow = false;
    bool m_autoShrink = false;
    TwOutputCacheParameters m_outputCache;
    UnreadablePictures m_unreadablePictures = UnreadablePictures::Placeholder;
    TwObjectProject* m_spareProject = nullptr;
    QString m_lastImportFolder;
    RtvConfigObject* m_configuration = nullptr;
    QStringList m_driveLetterNames;
    QStringList m_loadWarnings;
    QString m_movieError;
    QString m_errorString;
};
