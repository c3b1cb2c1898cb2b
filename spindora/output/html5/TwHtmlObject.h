// The HTML5 object movie: everything of it but its page. The player configuration XML, the
// processed picture of every cell, the 8-bit hotspot pictures, the player script
// (rotavue_player.js) and the skin script skin.js with its images; and, for the output's
// template, the skin margins and the skin in the XML form the Flash fallback player reads
// ("_tw_margin_left" ... "_tw_margin_bottom", "_tw_skin"; the base adds "_tw_object" and
// "_tw_filelist"). The page is written afterwards by the output's template (TwOutputExport).
//
// Where the files go: the XML file is the output item's file name; the cell and hotspot pictures
// lie in the image folder beside it; the player and skin scripts lie beside the HTML page, or
// beside the XML file when the page is switched off; the skin's images in the skin image folder
// beside skin.js. The image folders are the project's to name but must stay inside the folder
// they are relative to: an absolute folder or one with ".." fails the run before anything is
// written there.
//
// Several outputs may share a folder; an image folder only where their pictures of one name are
// the same (outputFiles describes every file a run writes; the export refuses outputs that would
// write one file otherwise). The player script is the same file for every output and is shared.
// The skin script is each output's own: it is "skin.js" unless that file belongs to another
// output (or to no output: a file this writer did not write), and then "<page>_skin.js" after the
// page's name ("<page>_2_skin.js" ... when that is taken too), with its images in a folder of
// that name inside the skin image folder. skin.js records which output wrote it ("// Output: "
// and the page's file name, percent-encoded), so an output exported again finds and reuses its
// own name. The name goes to the template as "_tw_skin_script", relative to the page's folder.
// Exports in other processes may write into the same folder at the same time: the folder is
// locked (flock) from the choice of the name to the writing of the script, so each output's page
// loads its own script.
//
// Every file is written through CheckedSaveFile and listed in writtenFiles only once it is
// written whole (skin.js itself is not listed). The first file that cannot be written, a player
// script that cannot be read, a skin file that cannot be loaded and pictures the project cannot
// prepare fail the run: createOutput answers -1 and errorString() says why, reported through the
// progress. The cells' pictures are prepared before the first file is written (prepareImages), so
// that a picture that cannot be read leaves every file as it was.
//
// Made for one output, run once, deleted; on the user-interface thread like its base.
#pragma once

#include "spindora/outputbase/player/TwXmlVrObject.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <functional>

class RtvConfigObjectOutputHtmlCss;
class QImage;

class TwHtmlObject : public TwXmlVrObject {
    Q_DECLARE_TR_FUNCTIONS(TwHtmlObject)
public:
    // The build number in the player script's header.
    static constexpr int playerBuild = 10618;
    // Where the player script comes from unless the setting "html5/player" names another file.
    static QString defaultPlayerSource();

    TwHtmlObject(TwObjectProject* project, RtvConfigObjectOutputHtmlCss* outputItem, QVariantMap* formValues);
    ~TwHtmlObject() override;

    // The base's run; the progress is kept for the hooks that are not given it.
    int createOutput(TwProgress* progress) override;
    // The base's sections, then the XML file.
    void addConfigElements(QDomElement root) override;
    // "hs_<state>_<row>_<column>.png" in the image folder, per cell of the grid that the
    // hotspot node's reuse flags leave.
    void exportHotspotImages(TwProgress* progress) override;
    // skin.js, its images, and the skin's form values; margins 0 without a skin file.
    void addSkin(TwProgress* progress) override;
    // rotavue_player.js: a header naming the product, then the script of "html5/player".
    void writePlayer() override;
    // The cells' output pictures made (TwObjectProject::prepareOutputImages) before any file is
    // written, unless level tiles take their place: a picture that cannot be read fails the run
    // with every file of an earlier export as it was.
    void prepareImages(TwProgress* progress) override;
    // "img_<state>_<row>_<column>.jpg" (or ".png") in the image folder, per cell.
    void exportImages(TwProgress* progress) override;

    // The four header lines of the player script and the empty line after them, each ended by a
    // line feed.
    static QByteArray playerHeader();
    // The line of a skin script that names the output owning it: "// Output: " and the file
    // name of its page, percent-encoded.
    static QString skinScriptOwnerLine(const QString& owner);
    // A hotspot picture as the player reads it: 8-bit indexed pixels of size, with palette entry
    // k the opaque colour (k, 16 k mod 256, k). picture is mapped onto the Macintosh system
    // palette first; a null picture gives index 0 everywhere.
    static QImage hotspotPicture(const QImage& picture, const QSize& size);

    // The cell pictures and the hotspot pictures the writer puts into the item's image folder, as
    // the export compares them between outputs: path is the image folder made absolute against the
    // folder of the XML file; the names go over the grid (the hotspot pictures' as their reuse
    // flags leave it); the content holds the frame size (from the player window, tile width and
    // zoom) and, for JPEG cell pictures, the quality. Either is left out when the run writes none
    // of them (cells with level tiles on, hotspot pictures with hotspots off, both with sizes that
    // fail the run before any picture).
    static QList<TwOutputFiles> imageFolderPictures(const TwObjectProject* project,
                                                    const RtvConfigObjectOutputHtmlCss* item);
    // The skin script a run of the item would write now (absolute; empty without a skin file): the
    // name addSkin chooses, where taken (may be empty) says of a script path whether an export
    // before this one, in the same run, writes it for another output.
    static QString skinScriptPath(const TwObjectProject* project, const RtvConfigObjectOutputHtmlCss* item,
                                  const std::function<bool(const QString&)>& taken);
    // Every file a run of the item writes besides its XML file and level tiles, as the export
    // compares them between outputs: the player script (the same for every output), the skin
    // script skinScript (from skinScriptPath; the output's own), the skin's images and its
    // pictures for the Flash player (their content their bytes), and imageFolderPictures. The
    // pictures, the skin script and its images are confined to the folder the writer checks them
    // in (pathInside): the image folder's to the XML file's, the others to the script folder.
    static QList<TwOutputFiles> outputFiles(const TwObjectProject* project, const RtvConfigObjectOutputHtmlCss* item,
                                            const QString& skinScript);

    // The output item, typed.
    RtvConfigObjectOutputHtmlCss* htmlItem = nullptr;

private:
    // The cells' output pictures, made or found made (prepareOutputImages); false, the run failed
    // unless it was cancelled, when they cannot be.
    bool prepareCellPictures(TwProgress* progress);
    // The absolute path of name inside folder, which is created; empty (the run failed) for a
    // name that leads out of it.
    QString pathInside(const QString& folder, const QString& name);
    // Writes bytes to path through CheckedSaveFile, creating its folder; false (the run failed)
    // when it could not be written whole.
    bool writeFile(const QString& path, const QByteArray& bytes);
    // The folder of skin.js and the player script.
    QString scriptFolder() const;
    // The file that owns this output's scripts: the page, or the XML file when the page is off.
    QString scriptOwner() const;
    // The image folder after the project's placeholders, with "/" separators.
    QString imageFolder() const;

    TwProgress* m_progress = nullptr;
    // Whether prepareImages made the cells' pictures for this run.
    bool m_cellPicturesPrepared = false;
};
