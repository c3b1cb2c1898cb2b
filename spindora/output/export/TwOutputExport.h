// The export of a project's output items: the writer for the item's kind, then the item's page
// from its output template (HtmlTemplateOutput). The main window's output commands, the batch
// export and droplets call createOutput after the project was saved.
//
// Results: 0 on success; -1 for an item of no known kind and for a cancel; ProjectFile for an
// output that would write one of the files the project reads; SharedFile for an output that would
// write a file another output of the project writes too (other than the same bytes), or one file
// under two of its own names; UnwritableName for an output with a name that no file can be written
// through (a loop of symbolic links, more links than the system follows); OutsideFolder for an
// output whose writer would refuse one of its files at its turn for a symbolic link that leads out
// of the folder it keeps the file in or points to nothing; MissingPictures for a project whose
// cells lack pictures (checkPictures); ExportRunning while another export of the project is under
// way (isRunning); a writer's non-zero result is passed on;
// a template that cannot be found, read, run or written gives HtmlTemplateOutput::Failed. Every
// failure is reported through the progress (TwProgress::error) and kept in errorString(); the GUI
// shows it in a box titled "Template Error" or its own, a batch run logs it.
//
// An export never writes one file for two outputs. Outputs whose page is on but has no stored file
// name (older or hand-written projects: the project window names every page it adds) get pages of
// their own first, named as the project window names the pages of new outputs; then every file an
// output writes (its movie or configuration file, page, pictures, level tiles, player and skin
// scripts, skin images, Flash 8 controller: TwOutputFiles, from TwHtmlObject::outputFiles and
// TwXmlVrObject::levelTileFiles for the writers' own) is compared with every file of every other
// output, whatever kind each is, numbered families by the names they may take (OutputFileNames); an
// output that would write a file another output writes is refused, naming both and the file, before
// anything of it is written; so is one that would write one file under two of its names (a picture
// that a de-duplicating tool made a link to another of the output's pictures). So is an output
// that would write one of the project's own files (TwObjectProject::readFiles: its pictures and
// hotspot pictures, input movie, skins, the project file ...), whatever the bytes, naming the output
// and the file: the project would read the output's copies from then on. Files are compared where
// the writers put them, which is where resolvePath puts them (the writers' saver, CheckedSaveFile,
// and the level tiles ask it too): the part of a path that exists is resolved link by link
// (symbolic links, ".."), so a linked folder is the folder it links to; of a numbered family,
// names that do not exist yet lie where their folder does, and every symbolic link among the
// existing files and folders of its names (a picture, a tile, a folder on the way, numbered or
// not) is taken where it leads, as the writers write through it; the family's folder is listed
// once for that, not every name looked at. A name that no file can be written through (a loop of
// links, more than the system follows in one path) refuses its output before anything is written,
// naming the name and the cause. A hard link to a project file is another file here:
// every writer replaces a file by renaming a new one over its name, which leaves the project's name
// of the old file as it was. Files of equal content may be shared: outputs whose pictures, level
// tiles, player scripts or skin images of one name would be the same bytes (the same settings,
// names of the same parts) write them both, as older projects rely on; all else (a movie, a page, a
// skin script, pictures that differ, a picture and a tile) is refused. The outputs counted are
// those with an output file name (the others are never exported). Skin scripts go beside the pages,
// named after them where "skin.js" is taken (TwHtmlObject): the comparison names them as the
// exports would, in the order of Create All, the output created by itself first. Before one output
// is created, its files that its writer keeps inside a folder (TwOutputFiles::confinedTo: the HTML5
// pictures, skin script and skin images) are looked at as the writer would look at them at their
// turn, after other files of the output were written: one that a symbolic link leads out of that
// folder, or through a link that points to nothing, refuses the output first, naming it and the
// file. (Create All and the batch export go on
// with the other outputs, as they do after a writer's failure.)
//
// After those checks of the files, every export asks checkPictures: a cell without its picture,
// or with a file that is no picture the program opens, would go out as an empty frame over the
// frame an earlier export wrote, so the export is refused before anything is written, naming what
// is missing. A header that looks right promises nothing about the data after it: the writer's
// own read decides (createOutput runs it with TwObjectProject::UnreadablePictures::Fail), and a
// picture it cannot read whole (gone meanwhile, cut short, undecodable) fails the output, naming
// it, before its frames are written. What the cells made of their pictures earlier (thumbnails,
// encoded output pictures) is made again where the file changed since
// (TwObjectProject::updateChangedCells).
//
// One export of a project at a time: its cells keep one encoded picture each, which an export
// makes (TwObjectProject::prepareOutputImages) and then writes. An export processes events through
// its progress (a window whose progress Escape hid goes on answering), so another export of the
// project could start inside it and make those pictures again under it, or leave them empty when
// it is cancelled. createOutput therefore refuses (ExportRunning, saying so) while another
// exporter of the project creates an output or holds the project for a run of several (hold), and
// the windows ask isRunning before their questions.
//
// Lives on the user-interface thread, like the project and the writers; one object may run any
// number of exports of its project, one at a time.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class RtvConfigObjectOutputFlash;
class RtvConfigObjectOutputHtmlCss;
class RtvConfigObjectOutputItem;
class RtvConfigObjectOutputQtvr;
class TwObjectProject;
class TwProgress;

class TwOutputExport {
    Q_DECLARE_TR_FUNCTIONS(TwOutputExport)
public:
    static constexpr int UnknownOutput = -1;
    static constexpr int SharedFile = -2;
    static constexpr int ProjectFile = -3;
    static constexpr int OutsideFolder = -4;
    static constexpr int UnwritableName = -5;
    static constexpr int MissingPictures = -6;
    static constexpr int ExportRunning = -7;

    explicit TwOutputExport(TwObjectProject* project);
    // Lets go of the project when it holds it.
    ~TwOutputExport();
    TwOutputExport(const TwOutputExport&) = delete;
    TwOutputExport& operator=(const TwOutputExport&) = delete;

    // Whether an export of the project is under way: an exporter of it is inside createOutput or
    // holds it (hold).
    static bool isRunning(const TwObjectProject* project);
    // Holds the project for this exporter until it ends, so that the events processed between the
    // outputs of a run start no other export of it (Create All). False, and nothing held, when
    // another export of the project is under way.
    bool hold();

    // The export for the item's kind: QuickTime VR, Flash or HTML5, tested in this order (the
    // kinds derive from each other's bases), after assignPages, the check that it writes none of
    // the project's own files and no other output one of its files, and checkPictures; the writer
    // fails on a picture it cannot read whole. ExportRunning, before anything else, while another
    // export of the project is under way (or this exporter's own). progress may be null.
    int createOutput(RtvConfigObjectOutputItem* item, TwProgress* progress);

    // Whether every cell of the grid has a picture to export, looked at now, not as the project
    // found it when it was opened: the input movie of a movie project opened and holds a frame
    // for each cell; every cell's file is there (after links, a regular file) and its header is
    // one of a picture the program opens (TwPictureProbe::check: the header only, not the pixels,
    // which the writers read). What is missing is reported through progress (may be null), a
    // message each ("The project ... names no pictures." when no cell names one, "n of the m cells
    // ... have no picture.", "The picture ... cannot be read.", the movie's own; paths cleaned),
    // and kept in errorString(); refusal() is MissingPictures then. The batch export asks it
    // first, and every export again before it writes.
    bool checkPictures(TwProgress* progress);

    // Gives every output of the project whose page is on but has no stored file name a page of
    // its own: the first the default "$n.html", the next ones "$n_2.html", "$n_3.html" ... (each
    // the first that no other output writes). The names after the first are stored with the
    // outputs, so the writers, the page and whoever reports it agree on them.
    void assignPages();
    // assignPages, then whether no output writes one of the project's own files and no two
    // outputs one file (but the same bytes); each clash is reported through progress (may be
    // null) and kept in errorString(), naming the outputs. Then, when the project has an output to
    // export, checkPictures. A batch export and Create All ask this before they write anything.
    bool checkFiles(TwProgress* progress);
    // Why the last check (checkPictures, checkFiles, or createOutput's before its writer) refused:
    // ExportRunning, ProjectFile, SharedFile, UnwritableName, OutsideFolder or MissingPictures, the
    // first that applies; 0 when it passed. A window chooses the heading of the messages by it.
    int refusal() const { return m_refusal; }

    int exportQuickTime(RtvConfigObjectOutputQtvr* item, TwProgress* progress);
    int exportFlash(RtvConfigObjectOutputFlash* item, TwProgress* progress);
    // The HTML5 writer (TwHtmlObject), whose written files become the item's list, then the page
    // from the "html5" templates.
    int exportHtml5(RtvConfigObjectOutputHtmlCss* item, TwProgress* progress);
    // The page of the item from its template in the template folder of kind ("qtvr", "flash",
    // "html5"), given the form values the writer filled; the values stored with the page take
    // precedence over the writer's of the same key. 0 without writing anything when the item's
    // page is switched off.
    int generateTemplateOutput(RtvConfigObjectOutputItem* item, const QString& kind, QVariantMap& formValues,
                               TwProgress* progress);

    // Why the last export failed; empty after a successful one.
    QString errorString() const { return m_errorString; }

private:
    // Notes message as the export's failure and reports it through progress.
    void fail(const QString& message, TwProgress* progress);
    // assignPages, then 0 when item (null: every output) writes none of the project's own files,
    // no file another output writes or it writes under another name, and none through a name no
    // file can be written through, and item none through a link that leads out of its folder or
    // to nothing; else ProjectFile, SharedFile, UnwritableName or OutsideFolder (the first that
    // applies), each such file reported through progress and kept in errorString().
    int ownFiles(const RtvConfigObjectOutputItem* item, TwProgress* progress);
    // The Flash 8 movie's controller file from the controller folder, copied beside the movie
    // unless a file of that name is there already. Failures are only logged.
    void copyFlashController(RtvConfigObjectOutputFlash* item);

    // Makes this exporter the one under way for the project; false when another one is.
    bool claim();
    // Lets go of the project when this exporter is the one under way for it.
    void release();

    TwObjectProject* m_project = nullptr;
    QString m_errorString;
    int m_refusal = 0;
    // Whether hold() holds the project until the end, and whether createOutput runs.
    bool m_held = false;
    bool m_creating = false;
};
