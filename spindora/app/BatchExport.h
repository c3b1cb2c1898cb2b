// The batch export: one project (or a project over a folder of pictures) exported without user
// interaction, and the run over every entry of the command line.
//
// Results of batchExport:
//    0  done: every output written
//    1  the project could not be loaded; the folder's picture count does not match the project;
//       the image source is neither a folder nor a project file; a cell has no picture, or one
//       that cannot be read (TwOutputExport::checkPictures, then the thumbnails)
//    2  an output failed (its writer's or its page's failure is reported through progress), or
//       two outputs would write one file, or a picture went missing after the check above (each
//       reported; nothing is exported then)
//   -1  the image-processing window or the viewing-parameters dialog was cancelled
//   -2  the user-data dialog was cancelled
//  -10  the progress was cancelled during the export of the outputs
// Every failure is reported through progress->error, so a batch run names each one.
//
// Runs on the user-interface thread (the project and the writers live there).
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <functional>

class TwObjectProject;
class TwProgress;
struct CommandLine;

// The dialogs a batch export may ask before exporting; each answers whether it was accepted. The
// windows install them; a hook left empty counts as accepted without asking.
struct BatchDialogs {
    std::function<bool(TwObjectProject*, const QString& title)> imageProcessing;
    std::function<bool(TwObjectProject*, const QString& title)> viewingParameters;
    std::function<bool(TwObjectProject*, const QString& title)> userData;
};

class BatchExport {
    Q_DECLARE_TR_FUNCTIONS(BatchProcessing)
public:
    static constexpr int Done = 0;
    static constexpr int Failed = 1;
    static constexpr int OutputFailed = 2;
    static constexpr int Cancelled = -1;
    static constexpr int UserDataCancelled = -2;
    static constexpr int ProgressCancelled = -10;

    static void setDialogs(const BatchDialogs& dialogs);
    // Told the absolute path of every page written (the program prints them on standard output, a
    // line each, with control characters escaped).
    static void setPageReporter(const std::function<void(const QString& page)>& reporter);

    // The run over a command line in batch mode: every entry exported in turn, each reported
    // through progress (a line of its own) and each failure through progress->error. Answers the
    // process's exit status: 0 only when every entry was exported.
    static int run(const CommandLine& line, TwProgress* progress, TwProgress* subProgress);
};

int batchExport(const QString& projectFile, TwProgress* progress, const QString& imageSource, int flags,
                TwProgress* subProgress);
