// What the capture window does when it is used: cameras, test shots and live view, the turntable
// script, the project's grid and new projects, the rename pattern, capture runs, the preview tool
// bar and the log. The structure of the window is DlgObjectControl.cpp.
#include "spindora/capture/DlgObjectControl.h"

#include "spindora/camera/TwCameraControl.h"
#include "spindora/camera/TwCameraList.h"
#include "spindora/camera/widgets/TwCameraPropertyWidget.h"
#include "spindora/capture/ObjectControlLightTable.h"
#include "spindora/capture/TwTurntableControl.h"
#include "spindora/capture/TwTurntableSequence.h"
#include "spindora/capture/io/CaptureLogging.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/widgets/TwFileLineEdit.h"
#include "spindora/core/widgets/TwLayoutUtils.h"
#include "spindora/core/widgets/TwMessageBox.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/image/TwColorManagement.h"
#include "spindora/image/TwImage.h"
#include "spindora/project/TwFileNamePattern.h"
#include "spindora/project/TwObjectProject.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <memory>

namespace {

// The first five of files for a question, one a line ("..." for the rest); those inside folder
// (when given) by their names there.
QString fileList(const QStringList& files, const QString& folder = QString())
{
    QStringList shown;
    for (const QString& file : files.mid(0, 5)) {
        // A file outside the folder is recognised by its relative path: with folder "/p/out",
        // "/p/out/a/b.jpg" becomes "a/b.jpg" and is shown that way, while "/p/x.jpg" becomes
        // "../x.jpg" and is shown in full. On Windows a file on another drive has no relative path
        // and comes back absolute, hence the last test.
        const QString relative = folder.isEmpty() ? QString() : QDir(folder).relativeFilePath(file);
        const bool inside =
            !relative.isEmpty() && !relative.startsWith(QLatin1String("../")) && !QDir::isAbsolutePath(relative);
        shown << QDir::toNativeSeparators(inside ? relative : file);
    }
    // Six files give five names and "...", exactly five give no dots.
    if (files.size() > 5)
        shown << QStringLiteral("...");
    return shown.join(QLatin1Char('\n'));
}

// The countdown of the periodic camera-list refresh, shared by the whole process: the list is
// refreshed on every 101st tick of the 50 ms timer, about every 5 s.
int refreshCountdown = 100;

// Turns a picture by the project's orientation (degrees, a multiple of 90).
QImage turned(TwImage& image, int orientation, const QByteArray& profile = QByteArray())
{
    // Brings the angle to 0 to 3 quarter turns, for negative angles too: -90 gives -1, which stays
    // -1 under % 4, and adding 4 makes it 3; 450 gives 5 and then 1.
    const int quarters = ((orientation / 90) % 4 + 4) % 4;
    // The default profile is a null array and selects the conversion without one. An array that is
    // empty but not null would still be passed on as a profile.
    if (quarters == 0)
        return profile.isNull() ? image.toQImage() : image.toQImage(profile);
    // The turned copy is a new object that belongs to the caller, so it is held here until it has
    // been converted.
    std::unique_ptr<TwImage> rotated(image.rotated(quarters));
    return profile.isNull() ? rotated->toQImage() : rotated->toQImage(profile);
}

} // namespace

// ---- project ----------------------------------------------------------------------------------

void DlgObjectControl::followProject()
{
    TwObjectProject* current = project();
    // When there is no project now and the followed one reads as null as well, the two are equal
    // although old connections may still be listed. The second half of the test lets that case
    // through once, so that the list is emptied.
    if (current == followedProject.data() && (current || projectConnections.isEmpty()))
        return;
    // Just the connections made below are cut, by their handles, so others between the window and
    // the project stay.
    for (const QMetaObject::Connection& connection : qAsConst(projectConnections))
        disconnect(connection);
    projectConnections.clear();
    followedProject = current;
    if (!current)
        return;
    // The order matters, since Qt calls slots in the order they were connected. refreshRowsColumns
    // first copies the project's new size into the spin boxes, so that updateRowsColumns then
    // finds both equal. The other way round, the old numbers in the boxes would be written back
    // over the project's new size.
    projectConnections << connect(current, &TwObjectProject::columnsRowsChanged, this, &DlgObjectControl::refreshRowsColumns)
                       << connect(current, &TwObjectProject::columnsRowsChanged, w.tableView, &TwTurnTableView::updateRowsColumns)
                       << connect(current, &TwObjectProject::columnsRowsChanged, this, &DlgObjectControl::updateRowsColumns)
                       << connect(current, &TwObjectProject::imagesUpdated, this, &DlgObjectControl::imageUpdate);
}

// Lets go of the project before its owner replaces it: what points at it is dropped at once, and
// taking up the next one is left to a queued call.
void DlgObjectControl::releaseProject()
{
    dropSequence();
    // No cycle is left, and the dropped sequence tells of its end no more: a run or quick shoot that
    // was under way or waited for the earlier files leaves the buttons as for none.
    resetRunButtons();
    updateButtons();
    for (const QMetaObject::Connection& connection : qAsConst(projectConnections))
        disconnect(connection);
    projectConnections.clear();
    followedProject = nullptr;
    projectReleased = true;
    // The owner puts its next project in place after this returns. The Image Path follows it as
    // a window opened then would show it, unless this window loaded it itself (New Project, which
    // takes it at once and chooses the folder).
    QTimer::singleShot(0, this, [this] {
        // Read before takeProject, which clears the flag. If newProject has already taken its
        // project by the time this queued call runs, the flag is false here, and the Image Path
        // that newProject chose is left alone.
        const bool replacedByOwner = projectReleased;
        takeProject();
        if (replacedByOwner) {
            initialImagePath();
            updateImagePathNote();
        }
    });
}

// Ties the window to the project that is now in place. It can run twice for one replacement,
// directly from newProject and then from the queued call in releaseProject, so each step has to
// bear repeating.
void DlgObjectControl::takeProject()
{
    projectReleased = false;
    followProject();
    // A connected camera needs a sequence for its test shots, and releaseProject dropped the one
    // made for the old project. A sequence that exists already is kept.
    if (camera && !sequence && project())
        makeCameraSequence();
    // The boxes are filled from the project before updateRowsColumns compares the two; otherwise
    // the old project's size would be forced on the new one.
    refreshRowsColumns();
    updateRowsColumns();
    updateSequenceLabel();
    w.tableView->updateRowsColumns();
    w.tableView->update();
}

// The direction from the project to the spin boxes; updateRowsColumns is the opposite one.
void DlgObjectControl::refreshRowsColumns()
{
    TwObjectProject* current = project();
    if (!current)
        return;
    w.columns->setValue(current->columns());
    w.rows->setValue(current->rows());
    w.states->setValue(current->states());
}

void DlgObjectControl::updateRowsColumns()
{
    TwObjectProject* current = project();
    if (!current)
        return;
    // The project is changed just when the boxes differ from it. As this slot also runs on the
    // project's columnsRowsChanged, the comparison is what brings the exchange between the two to
    // rest.
    if (w.columns->value() != current->columns() || w.rows->value() != current->rows()
        || w.states->value() != current->states())
        current->setDimensions(w.columns->value(), w.rows->value(), w.states->value(), 1);
    // The capture boxes count from 1, so their maximum is the count itself; the review boxes in
    // slotIsReviewImage count from 0. A value above the new maximum is lowered to it by the spin
    // box.
    w.captureRow->setMaximum(w.rows->value());
    w.captureState->setMaximum(w.states->value());
    lightTable->updateTableSize();
    lightTable->refreshTables();
    // With a single row and several states, the states take the place of the rows in the tables.
    // updateStateCombo relies on the same distinction and hides the state choice then.
    lightTable->setStatesAsRows(current->states() > 1 && current->rows() == 1);
    updateStateCombo();
}

void DlgObjectControl::updateStateCombo()
{
    TwObjectProject* current = project();
    // A choice of state is needed just where rows and states both vary; with one row, the states
    // are already laid out as rows.
    const bool shown = current && current->rows() > 1 && current->states() > 1;
    w.stateCombo->setVisible(shown);
    w.stateComboLabel->setVisible(shown);
    // Read before clear(), which resets the index to -1. The signals are blocked so that emptying
    // and refilling the list does not pass through changedViewstate.
    const int previous = w.stateCombo->currentIndex();
    const QSignalBlocker block(w.stateCombo);
    w.stateCombo->clear();
    const int states = current ? current->states() : 1;
    for (int state = 0; state < states; ++state)
        w.stateCombo->addItem(tr("State %1").arg(state));
    // Keeps the chosen state if it still exists: index 1 stays when four states become two,
    // whereas index 3 falls back to 0.
    w.stateCombo->setCurrentIndex(previous >= 0 && previous < states ? previous : 0);
}

void DlgObjectControl::changedViewstate(int index)
{
    // A combo box without a selection reports -1, which is no state.
    if (index >= 0)
        lightTable->setCurrentState(index);
}

// Derives the next folder name from the text of the path alone, without looking at the disk:
// "shots/set_09" gives "shots/set_10", "set_99" gives "set_100", and "set" gives "set_1". Leading
// zeros are kept, so "007" becomes "008".
QString DlgObjectControl::nextNumberedFolder(const QString& path)
{
    QString base = QDir::fromNativeSeparators(path);
    // A trailing slash would hide the digits before it: "set_1/" would end in no digit and become
    // "set_1/_1". A root keeps its slash, which is part of its name.
    if (base.endsWith(QLatin1Char('/')) && !QDir(base).isRoot())
        base.chop(1);
    int start = base.size();
    // isDigit also accepts the digits of other scripts. Those are left out, because the counting
    // below relies on '0' to '9' following each other.
    while (start > 0 && base.at(start - 1).isDigit() && base.at(start - 1).unicode() < 128)
        --start;
    const int digits = base.size() - start;
    if (digits == 0)
        return base + QStringLiteral("_1");
    // Counted up as text, so that no run of digits is too long for a number.
    QString number = base.mid(start);
    int position = number.size() - 1;
    // Carries from the right: "129" turns its 9 into 0 and stops at the 2, which becomes 3, giving
    // "130".
    while (position >= 0 && number.at(position) == QLatin1Char('9')) {
        number[position] = QLatin1Char('0');
        --position;
    }
    // Every digit was a 9, so the number grows by one place: "99" has become "00" and now becomes
    // "100".
    if (position < 0)
        number.prepend(QLatin1Char('1'));
    else
        number[position] = QChar(number.at(position).unicode() + 1);
    return base.left(start) + number;
}

bool DlgObjectControl::isImageSequence(const TwObjectProject* project)
{
    return project && project->inputType() == 3;
}

// The folder of the first image that has a picture stands for the whole sequence, even if other
// images lie elsewhere. The result is empty when the project is no image sequence or has no
// picture yet, and updateImagePathNote then words its note without a folder.
QString DlgObjectControl::sequenceFolder(const TwObjectProject* project)
{
    if (!isImageSequence(project))
        return QString();
    for (const TwObjectImagePtr& cell : project->images()) {
        if (cell && !cell->isEmpty())
            return QFileInfo(cell->absoluteFilename()).absolutePath();
    }
    return QString();
}

void DlgObjectControl::updateImagePathNote()
{
    const TwObjectProject* current = project();
    const bool sequenceInput = isImageSequence(current);
    QString note;
    const int source = w.imageSource->currentData().toInt();
    const int mode = w.folderMode->currentData().toInt();
    // The order of the cases counts: the two in which the images' own files are not replaced come
    // first, and whatever is left for an image sequence is the replacing case.
    if (sequenceInput && source == 2) {
        note = tr("This project is an image sequence: with the image source Manual the capture stores no pictures. The "
                  "Image Path is not used.");
    } else if (sequenceInput && source == 1 && mode == 0) {
        note = tr("This project is an image sequence: in Link mode its images point at the pictures where they are in the "
                  "watched folder, nothing is written, and its input becomes Individual Images, so that saving keeps "
                  "them. The Image Path is not used.");
    } else if (sequenceInput) {
        const QString folder = sequenceFolder(current);
        note = folder.isEmpty()
            ? tr("This project is an image sequence: captured pictures replace its images' own files. The Image Path is "
                 "not used.")
            : tr("This project is an image sequence: captured pictures replace its images' own files in '%1'. The "
                 "Image Path is not used.")
                  .arg(QDir::toNativeSeparators(folder));
    }
    // The timer calls this on each tick, so the label is touched just when its text or visibility
    // changes, which spares needless repaints and layout work.
    if (note != w.imagePathNote->text())
        w.imagePathNote->setText(note);
    // isVisibleTo tells whether the label would show if the window did. isVisible would be false
    // in a hidden tab or window, and setVisible would then be called again on each tick.
    if (w.imagePathNote->isVisibleTo(this) != sequenceInput)
        w.imagePathNote->setVisible(sequenceInput);
    w.imagePath->setEnabled(!sequenceInput);
    w.imagePath->openButton->setEnabled(!sequenceInput);
}

// Decides whether an image sequence's own files may be overwritten; configureSequence hands it to
// the sequence as a callback. False means that nothing may be replaced.
bool DlgObjectControl::confirmReplacingPictures(const QStringList& files)
{
    const QString remembered = TwMessageBox::settingName(QStringLiteral("capturereplacepictures"));
    // Once "Yes to All" has been given, the question is skipped, but a line in the log still says
    // how many pictures are replaced.
    if (QSettings().value(remembered, false).toBool()) {
        addLogMsg(tr("%n existing picture(s) of the image sequence are replaced.", nullptr, files.size()));
        return true;
    }
    const QString text =
        tr("This project is an image sequence: captured pictures replace its images' own files, not files in the "
           "Image Path.\n\n%n image(s) already have a picture, which the capture replaces:\n%1\n\nReplace them? "
           "\"Yes to All\" replaces them from now on without asking (\"Reset warnings\" in the settings asks again).",
           nullptr, files.size())
            .arg(fileList(files));
    // No is the default button, so that a hasty Enter does not overwrite pictures.
    const QMessageBox::StandardButton answer =
        TwPrompt::question(this, tr("Replace Pictures"), text, QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No,
                           QMessageBox::No);
    // Just the lasting yes is stored. A plain Yes or No holds for this one question.
    if (answer == QMessageBox::YesToAll)
        QSettings().setValue(remembered, true);
    return answer == QMessageBox::Yes || answer == QMessageBox::YesToAll;
}

// The counterpart of confirmReplacingPictures for files that no image of the project refers to.
// Its answer is not remembered, so it asks again each time.
bool DlgObjectControl::confirmReplacingOtherFiles(const QStringList& files)
{
    // Cleaned and with forward slashes, so that fileList can show the files by their names inside
    // this folder.
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(w.imagePath->text()));
    const QString text =
        tr("The Image Path '%1' already holds %n file(s) that the capture would replace with its pictures, though they "
           "belong to no image of this project (perhaps to an earlier project):\n%2\n\nReplace them? \"No\" keeps them "
           "and writes nothing; \"Numbered Folders\" gives every new project a folder of its own.",
           nullptr, files.size())
            .arg(QDir::toNativeSeparators(folder), fileList(files, folder));
    const bool replace = TwPrompt::question(this, tr("Replace Files"), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
    if (replace)
        addLogMsg(tr("%n file(s) in the Image Path that belong to no image of this project are replaced.", nullptr,
                     files.size()));
    return replace;
}

// Returns the reason why pictures cannot be stored in the folder, or an empty string if they can.
// The check has an effect of its own: a folder that does not exist yet is created by it.
QString DlgObjectControl::imageFolderProblem(const QString& folder)
{
    if (folder.trimmed().isEmpty())
        return tr("No image path is set.");
    const QString path = QDir::fromNativeSeparators(folder);
    if (!QDir().mkpath(path))
        return tr("The image path '%1' cannot be created.").arg(QDir::toNativeSeparators(path));
    // Asked of the file system itself: permission bits do not tell about read-only mounts.
    QTemporaryFile probe(QDir(path).filePath(QStringLiteral(".spindora-XXXXXX")));
    // The probe gets a unique name in place of the X characters, so it meets no existing file, and
    // it is removed again when it goes out of scope.
    if (!probe.open())
        return tr("The image path '%1' is not writable.").arg(QDir::toNativeSeparators(path));
    return QString();
}

// Replaces the project by a template and then settles the Image Path. It can leave early and be
// called again by the owner through the callback below, so nothing may be changed before
// readyToReplaceProject has agreed.
void DlgObjectControl::newProject()
{
    if (refuseWhileBusy() || !mainWindow || !project())
        return;
    // The owner's way for every replacement of its project: the operations of its windows are
    // cancelled (the new project comes once they are over), the unsaved changes asked for, and the
    // windows over the project closed, which must not be left on the project the load replaces.
    QPointer<DlgObjectControl> self(this);
    if (!mainWindow->readyToReplaceProject(QStringLiteral("capture new project"), [self] {
            if (self)
                self->newProject();
        }))
        return;
    // The choices are read after the question to the owner, which may have taken a while, so that
    // they are the ones shown now.
    const QString chosen = w.templateCombo->currentData().toString();
    const int source = w.imageSource->currentData().toInt();
    const int mode = w.folderMode->currentData().toInt();
    // True when the capture will write pictures into the Image Path; for the other settings the
    // path is neither numbered nor asked for below. createSequence uses the same condition for
    // storing.
    const bool numbering = source == 0 || (source == 1 && mode != 0);

    QString templateFile = chosen;
    // Without a template of its own the choice falls back twice: to the user's default project,
    // and if that is not set or its file is gone, to the project built into the program.
    if (chosen == QLatin1String("#") || chosen.isEmpty()) {
        templateFile = mainWindow->defaultProjectFilePath();
        if (templateFile.isEmpty() || !QFileInfo::exists(templateFile))
            templateFile = QStringLiteral(":/resources/new_project.rtvr");
    }
    // This window was let go of the project (releaseProject) and loads the next one itself: it is
    // taken again right after the load, whatever the load did.
    TwObjectProject* current = mainWindow->ownerProject();
    QString failure;
    // Tried on a scratch project first, so that a template that does not load leaves the project as
    // it was.
    {
        TwObjectProject trial;
        // load returns 0 for success; the text of the failure has to be taken before the scratch
        // project is destroyed at the end of this block.
        if (trial.load(templateFile, nullptr) != 0)
            failure = trial.errorString();
    }
    // The real load can still fail after the trial, so its result is checked as well and reported
    // in the same way.
    if (failure.isEmpty()) {
        mainWindow->clearFreshProject();
        if (current->load(templateFile, nullptr) != 0) {
            failure = current->errorString();
        } else {
            // The project was read from the template but is not the template: without this it
            // would keep the template's path as its own file.
            current->setProjectFile(QString());
            current->updateThumbnails(nullptr);
        }
    }
    // Done before the failure is reported. A prompt runs an event loop in which the queued call of
    // releaseProject can arrive, and it must find projectReleased cleared by then.
    takeProject();
    if (!failure.isEmpty()) {
        const QString message =
            tr("The template '%1' could not be loaded: %2").arg(QDir::toNativeSeparators(templateFile), failure);
        addErrorLogMsg(message);
        TwPrompt::critical(this, tr("New Project"), message);
        mainWindow->updateLabels();
        mainWindow->updateOutputList();
        return;
    }

    // Reached just after a successful load, so a template that fails leaves the Image Path as it
    // was.
    if (numbering) {
        if (w.numberedFolders->isChecked()) {
            const QString next = nextNumberedFolder(w.imagePath->text());
            // If the folder cannot be created, the field keeps the earlier path. The new project
            // stays loaded, and the steps below still run.
            if (!QDir().mkpath(next)) {
                const QString message = tr("The folder '%1' cannot be created.").arg(QDir::toNativeSeparators(next));
                addErrorLogMsg(message);
                TwPrompt::critical(this, tr("New Project"), message);
            } else {
                w.imagePath->setText(QDir::toNativeSeparators(next));
            }
        } else {
            const QString folder = TwPrompt::existingFolder(this, w.imagePath->caption, w.imagePath->text());
            // An empty answer means that the choice was cancelled, and the path stays.
            if (!folder.isEmpty())
                w.imagePath->setText(QDir::toNativeSeparators(folder));
        }
    }
    current->expandUserdataPlaceholders();
    lightTable->refreshTables();
    mainWindow->updateLabels();
    mainWindow->updateOutputList();
    setProjectName(QString());
    updateSequenceLabel();
    w.tableView->updateRowsColumns();
    w.tableView->update();
}

// ---- rename pattern ---------------------------------------------------------------------------

QString DlgObjectControl::defaultRenamePattern() const
{
    // Builds the pattern as an expression in text form, naming a row or state just where the
    // project has several. With four rows, one state and the format "jpg" it reads: 'image_'+
    // fill(column,3,'0') + '_' + fill(row,3,'0') + '.jpg'.
    TwObjectProject* current = project();
    QString pattern = QStringLiteral("'image_'+ fill(column,3,'0') ");
    if (current && current->rows() > 1)
        pattern += QStringLiteral("+ '_' + fill(row,3,'0') ");
    if (current && current->states() > 1)
        pattern += QStringLiteral(" + '_' + fill(state,3,'0') ");
    pattern += QStringLiteral("+ '.") + QSettings().value(QStringLiteral("convert/defaultfileformat"), QStringLiteral("jpg")).toString()
        + QLatin1Char('\'');
    return pattern;
}

// Shows what the pattern makes of a few cells at the edges of the grid, and passes the pattern on
// to the sequence in use.
void DlgObjectControl::updateSequenceLabel()
{
    TwObjectProject* current = project();
    const int columns = current ? current->columns() : 1;
    const int rows = current ? current->rows() : 1;
    const int states = current ? current->states() : 1;
    const RtvConfigObject* config = current ? current->configuration() : nullptr;
    struct Example {
        int column, row, state;
        bool withState;
    };
    // The first cell is listed in any case, and each dimension with more than one step adds its
    // far end. A grid of 36 columns, 3 rows and 1 state gives the cells (0, 0), (35, 0) and (35,
    // 2).
    QVector<Example> examples {{0, 0, 0, false}};
    if (columns > 1)
        examples.append({columns - 1, 0, 0, false});
    if (rows > 1)
        examples.append({columns - 1, rows - 1, 0, false});
    if (states > 1)
        examples.append({columns - 1, rows - 1, states - 1, true});
    QString text = QStringLiteral("<table>");
    for (const Example& example : examples) {
        const QString caption = example.withState
            ? tr("Column %1, Row %2, State %3:").arg(example.column).arg(example.row).arg(example.state)
            : tr("Column %1, Row %2:").arg(example.column).arg(example.row);
        const QString name = evaluateFilenamePattern(w.pattern->text(), example.column, example.row, example.state, 0, columns,
                                                     rows, states, 1, config);
        // The names are the pattern's: escaped, so that "<" or "&" in them stay text.
        text += QStringLiteral("<tr><td>") + caption.toHtmlEscaped() + QStringLiteral("</td>\n<td><b>") + name.toHtmlEscaped()
            + QStringLiteral("</b></td>\n</tr>");
    }
    text += QStringLiteral("</table><br/>") + tr("You can also use user data fields like title or author (all lowercase).").toHtmlEscaped();
    text += QStringLiteral("<br/><br/>")
        + tr("Read more about patterns in the <a href=\"%1\">documentation</a>.")
              .arg(QStringLiteral("https://www.vantor-spindora.com/docs/image-sequence-pattern"));
    w.sequenceLabel->setText(text);
    // An existing sequence takes the changed pattern at once; one made later reads the field in
    // configureSequence.
    if (sequence)
        sequence->setRenamePattern(w.pattern->text());
}

// ---- cameras ----------------------------------------------------------------------------------

void DlgObjectControl::bindPropertyWidgets(TwCameraControl* bound)
{
    // The widgets have no names here: the position in the array decides which property each one
    // shows. The ten positions must match the order in which the window creates them, and the loop
    // for the null case must cover the same ten.
    TwCameraPropertyWidget* const* p = w.propertyWidgets;
    if (!bound) {
        for (int k = 0; k < 10; ++k)
            p[k]->setCameraProperty(nullptr, nullptr);
        return;
    }
    p[0]->setCameraProperty(bound->programModeProperty(), bound);
    p[1]->setCameraProperty(bound->apertureProperty(), bound);
    p[2]->setCameraProperty(bound->shutterProperty(), bound);
    p[3]->setCameraProperty(bound->isoProperty(), bound);
    p[4]->setCameraProperty(bound->whiteBalanceProperty(), bound);
    p[5]->setCameraProperty(bound->imageFormatProperty(), bound);
    p[6]->setCameraProperty(bound->compressionProperty(), bound);
    p[7]->setCameraProperty(bound->batteryProperty(), bound);
    p[8]->setCameraProperty(bound->focalLengthProperty(), bound);
    p[9]->setCameraProperty(bound->exposureIndicatorProperty(), bound);
}

void DlgObjectControl::closeCamera()
{
    // The widgets let go of the camera's properties before the session, which may delete them.
    bindPropertyWidgets(nullptr);
    if (camera) {
        // The session is closed before the signals are cut, so that what the camera reports while
        // closing still reaches the log.
        camera->closeSession();
        camera->disconnect(this);
    }
    camera = nullptr;
    cameraOpen = false;
}

// Rebuilds the list of cameras and notices when the connected one has left it.
void DlgObjectControl::updateCameraList()
{
    TwCameraList* list = TwCameraList::instance();
    // The refill must not look like a choice made by the user.
    const QSignalBlocker block(w.cameraCombo);
    w.cameraCombo->clear();
    // The entries follow the order of shownCameras, and connectCamera uses the index of the
    // selected entry directly in that list.
    for (TwCameraControl* listed : qAsConst(list->shownCameras)) {
        w.cameraCombo->addItem(tr("%1 (%2)").arg(listed->model(), listed->driverName()));
        if (listed == camera.data())
            w.cameraCombo->setCurrentIndex(w.cameraCombo->count() - 1);
    }
    // cameraOpen is needed besides the pointer: if the camera object is gone and the pointer reads
    // null, the flag still tells that a connection was open and has to be cleaned up.
    const bool gone = cameraOpen && (!camera || !list->shownCameras.contains(camera.data()));
    if (gone) {
        // A run must not wait for pictures from a camera that is not there any more.
        if (sequence && sequence->turntable() && isBusy()) {
            addErrorLogMsg(tr("The camera was disconnected: the capture is aborted."));
            sequenceAbort();
        }
        closeCamera();
        updateControls();
        updateButtons();
    }
}

void DlgObjectControl::connectCamera()
{
    if (refuseWhileBusy())
        return;
    // The same command connects and disconnects: with a camera in use it closes that camera and
    // does not go on to open the selected one.
    if (camera) {
        closeCamera();
        updateButtons();
        updateControls();
        return;
    }
    const int index = w.cameraCombo->currentIndex();
    TwCameraList* list = TwCameraList::instance();
    // The list can have become shorter or empty since the entry was chosen, so the index is
    // checked before use.
    if (index < 0 || index >= list->shownCameras.size()) {
        updateButtons();
        return;
    }
    camera = list->shownCameras.at(index);
    cameraOpen = true;
    // Connected before openSession, so that messages and errors from the opening itself are
    // logged.
    connect(camera, &TwCameraControl::debugLog, this, &DlgObjectControl::addDebugLogMsg);
    connect(camera, &TwCameraControl::messageLog, this, &DlgObjectControl::addLogMsg);
    connect(camera, &TwCameraControl::errorLog, this, &DlgObjectControl::addErrorLogMsg);
    connect(camera, &TwCameraControl::newLiveViewImage, this, &DlgObjectControl::newLiveViewImage);
    camera->openSession();
    camera->getDeviceInfo();
    camera->updateProperties();
    bindPropertyWidgets(camera);
    updateControls();

    makeCameraSequence();
    updateButtons();
}

// Makes a sequence without a turntable, which lets pictures from a connected camera reach the
// preview while no run is set up. createSequence replaces it when a run starts.
void DlgObjectControl::makeCameraSequence()
{
    dropSequence();
    sequence = new TwTurntableSequence(project(), camera, nullptr);
    sequence->setParent(this);
    configureSequence(sequence);
    // The signal is overloaded, so the wanted signature has to be spelled out.
    connect(sequence, qOverload<QByteArray, QString, int, int, int>(&TwTurntableSequence::newImage), this,
            &DlgObjectControl::newImage);
}

void DlgObjectControl::disconnectCamera()
{
    if (refuseWhileBusy())
        return;
    closeCamera();
    updateButtons();
    updateControls();
}

void DlgObjectControl::triggerCamera()
{
    if (!camera) {
        addLogMsg(tr("Trigger: No camera connected!"));
        return;
    }
    // Live view is ended before the shot, as doSequence and doQuickShoot do too.
    if (camera->isLiveViewActive())
        camera->stopLiveView();
    // Set before each shot from the check box, since a run may have left the camera with another
    // value.
    camera->setShootToRam(w.shootToRam->isChecked());
    camera->takePicture();
}

void DlgObjectControl::toggleLiveView()
{
    if (!camera)
        return;
    if (camera->isLiveViewActive())
        camera->stopLiveView();
    else
        camera->startLiveView();
}

// Shows a frame of the live view. A frame that is empty or cannot be read is skipped, and the
// preview keeps the last one.
void DlgObjectControl::newLiveViewImage(QByteArray ba)
{
    if (ba.isEmpty())
        return;
    TwImage image;
    if (!image.loadFromData(ba, nullptr))
        return;
    // The three -1 stand for no cell of the grid; slotIsReviewImage reads them the same way and
    // turns the review controls off.
    preview->setImage(turned(image, projectOrientation(project())), -1, -1, -1);
}

void DlgObjectControl::newImage(QByteArray data, QString fileName, int column, int row, int state)
{
    if (data.isEmpty())
        return;
    TwImage image;
    const QString format = QFileInfo(fileName).suffix().toLower();
    // The data comes from memory without a file name to go by, so the format is taken from the
    // suffix and set before loading.
    image.setFormat(format);
    qCDebug(lcCapture).noquote() << "Image format" << format;
    if (!image.loadFromData(data, nullptr))
        return;
    // Unlike a live view frame, a captured picture is converted with the display's color profile
    // and carries its position in the grid.
    preview->setImage(turned(image, projectOrientation(project()), displayColorProfile(preview)), column, row, state);
}

void DlgObjectControl::timer()
{
    // The value is tested before it is lowered, so the test sees 100 down to 0, and the 0 comes on
    // the 101st tick. If two windows tick, both lower the same number and it is reached in half
    // the time.
    if (refreshCountdown-- <= 0) {
        TwCameraList::instance()->refresh();
        refreshCountdown = 100;
    }
    // Frames are pulled, not pushed: each tick asks for one, and it arrives through
    // newLiveViewImage.
    if (camera && camera->isLiveViewActive())
        camera->requestLiveViewImage();
    // Polled as well, so that a project exchanged without word to this window is still picked up
    // by the next tick.
    followProject();
    updateImagePathNote();
    // Script calls and runs end without a signal of their own.
    if (isBusy() != lastBusy)
        updateButtons();
}

// ---- turntable --------------------------------------------------------------------------------

void DlgObjectControl::doLoadScript()
{
    if (refuseWhileBusy())
        return;
    // The same command loads and unloads: with a connected table it unloads the script and loads
    // nothing.
    if (turntable->isConnected()) {
        doUnloadScript();
        return;
    }
    const int index = w.scriptCombo->currentIndex();
    if (index < 0)
        return;
    const QString path = w.scriptCombo->itemData(index).toString();
    QSettings().setValue(QStringLiteral("turntable/currentscript"), path);
    // Set before the load, because the table can connect during it, and tableConnectionChanged
    // then logs this name.
    loadedScript = w.scriptCombo->itemText(index);
    // Emptied so that the status below is made up from the errors of this load alone.
    tableErrors.clear();
    tableMessages.clear();
    setTableStatus(QString());
    turntable->loadScript(path);
    // A script that failed, or could not reach its table, while it loaded says why here.
    if (!turntable->isConnected() && !tableErrors.isEmpty())
        setTableStatus(tableErrors.join(QLatin1Char(' ')));
    updateButtons();
    w.leftTabs->setTabEnabled(turntableTabIndex, true);
    // A script that has loaded without a connection brings its tab to the front, where the status
    // tells why.
    if (!turntable->isConnected())
        w.leftTabs->setCurrentIndex(turntableTabIndex);
}

void DlgObjectControl::doUnloadScript()
{
    if (refuseWhileBusy())
        return;
    // The port is closed while the script is still loaded, and the widgets in the two layouts are
    // cleared after the script is gone.
    turntable->disconnectPort();
    turntable->unloadScript();
    setTableStatus(QString());
    clearLayout(w.tableSetup->layout());
    clearLayout(w.tableControl->layout());
    // The tab is left before it is disabled, so that it is certain which one shows next.
    if (w.leftTabs->currentIndex() == turntableTabIndex)
        w.leftTabs->setCurrentIndex(0);
    w.leftTabs->setTabEnabled(turntableTabIndex, false);
    updateButtons();
}

void DlgObjectControl::moveTable()
{
    turntable->step();
}

// Two labels in different places show the same status. An empty text hides both.
void DlgObjectControl::setTableStatus(const QString& text)
{
    const QString shown = text.isEmpty() ? QString() : tr("Turntable not connected: %1").arg(text);
    for (QLabel* label : {w.deviceStatus, w.tableStatus}) {
        label->setText(shown);
        label->setVisible(!shown.isEmpty());
    }
}

void DlgObjectControl::tableConnectionChanged(bool status)
{
    // The lines collected since the last change are taken over and the lists emptied at once, so
    // that the next attempt starts with none. An error "Port lost", for instance, is shown now,
    // and a repeated signal then finds no errors and no earlier connection and leaves the text
    // standing.
    const QStringList errors = tableErrors;
    const QStringList messages = tableMessages;
    const bool wasConnected = tableWasConnected;
    tableErrors.clear();
    tableMessages.clear();
    tableWasConnected = status;
    if (status) {
        setTableStatus(QString());
        // After the errors of earlier attempts, the log's last word on the table; once, although
        // the host repeats the script's own signal.
        if (!wasConnected)
            addLogMsg(tr("Turntable connected: %1").arg(loadedScript));
    } else if (!errors.isEmpty()) {
        // A failed connect or a lost connection: the script's errors say why.
        setTableStatus(errors.join(QLatin1Char(' ')));
    } else if (wasConnected) {
        // A disconnect that was asked for.
        setTableStatus(QString());
    } else if (w.tableStatus->text().isEmpty() && !messages.isEmpty()) {
        // A connect that failed without an error line: the script's last word on it.
        setTableStatus(messages.last());
    }
    // Otherwise what is shown stays: the host repeats the script's own signal after exConnect.
}

// ---- capture runs -----------------------------------------------------------------------------

bool DlgObjectControl::refuseWhileBusy()
{
    // True means refused, so callers return on it. The refusal goes to the log and opens no
    // dialog.
    if (!isBusy())
        return false;
    addLogMsg(tr("Not possible while a capture or a turntable command is running."));
    return true;
}

// Retires the sequence in use, whatever it is doing, without its end being reported to the window.
void DlgObjectControl::dropSequence()
{
    if (!sequence)
        return;
    TwTurntableSequence* old = sequence;
    // The member is cleared before anything else, so that a slot running during the abort finds no
    // sequence and cannot use the one being retired.
    sequence = nullptr;
    // This also cuts the lambda connected in createSequence, as the window is its context object.
    // The table view is connected directly and needs calls of its own.
    old->disconnect(this);
    w.tableView->disconnect(old);
    old->disconnect(w.tableView);
    // Stopped first: late timers and a call it is still inside of then change nothing.
    if (!old->isStopped())
        old->abort();
    // No longer tied to the folder: an aborted sequence follows the watched files it took until then.
    old->setWatchedFolder(QString());
    // Deleted later by the event loop and not here, because this can run while a call into the
    // sequence is still on the stack.
    old->deleteLater();
}

void DlgObjectControl::configureSequence(TwTurntableSequence* made)
{
    made->setRenamePattern(w.pattern->text());
    made->renameImages = w.renameFiles->isChecked();
    // Times 1000 and rounded to the nearest whole number: 0.25 gives 250. Plain truncation would
    // turn a product such as 1000.9999 into 1000.
    made->preTriggerPause = int(std::floor(w.preTriggerDelay->value() * 1000 + 0.5));
    made->postTriggerPause = int(std::floor(w.postTriggerDelay->value() * 1000 + 0.5));
    // The sequence keeps these callbacks and could call them when the window is gone. The guarded
    // pointer makes the answer false then, so nothing is replaced.
    const QPointer<DlgObjectControl> self(this);
    made->confirmReplacing = [self](const QStringList& files) { return self && self->confirmReplacingPictures(files); };
    made->confirmReplacingOtherFiles = [self](const QStringList& files) {
        return self && self->confirmReplacingOtherFiles(files);
    };
}

// Makes the sequence for a run or a quick shoot from the window's settings but does not start it.
// It returns false after telling the user why; the earlier sequence is gone by then in any case.
bool DlgObjectControl::createSequence()
{
    dropSequence();
    const int triggerMode = w.trigger->currentData().toInt();
    const int source = w.imageSource->currentData().toInt();
    // A camera can be missing just when it neither triggers nor delivers the pictures: with source
    // 1 and trigger 1 the run is allowed without one, with source 1 and trigger 0 it is refused.
    if (!((source != 0 && triggerMode != 0) || camera)) {
        TwPrompt::critical(this, QString(), tr("No Camera connected!"));
        return false;
    }
    const int mode = w.folderMode->currentData().toInt();
    // A relative image path is resolved once, now, and the field shows the folder: every picture
    // of the capture goes there, whatever the pictures stored meanwhile make of the project's
    // folders. A path with placeholders stays as typed, for the next project to fill in anew.
    const QString typed = QDir::fromNativeSeparators(w.imagePath->text().trimmed());
    const QString folder = TwTurntableSequence::absoluteDownloadFolder(typed, project());
    // A path contains placeholders if expanding them changes it.
    const bool placeholders = project() && project()->expandPlaceholders(typed) != typed;
    if (!folder.isEmpty() && QDir::isRelativePath(typed) && !placeholders)
        w.imagePath->setText(QDir::toNativeSeparators(folder));
    // Pictures are written into the image path unless they stay where they are, or replace an
    // image sequence's own files.
    const bool stores = (source == 0 || (source == 1 && mode != 0)) && !isImageSequence(project());
    if (stores) {
        const QString problem = imageFolderProblem(folder);
        if (!problem.isEmpty()) {
            addErrorLogMsg(problem);
            TwPrompt::critical(this, tr("Start Capture"), problem);
            return false;
        }
    }
    TwObjectProject* current = project();
    if (!current) {
        TwPrompt::critical(this, tr("Start Capture"), tr("There is no project to capture into."));
        return false;
    }
    w.tableView->update();
    // Writes the numbers in the boxes into the project before they are used as counts below, so
    // that the grid and the run agree in size.
    updateRowsColumns();

    sequence = new TwTurntableSequence(current, camera, turntable);
    sequence->setParent(this);
    configureSequence(sequence);
    // A multirow table goes through all rows in one run, starting at the first, for the one chosen
    // state. Any other table takes a single row per run, the one chosen in the window, and
    // sequenceFinished moves on to the next.
    if (turntable->isMultirow()) {
        sequence->setCounts(w.columns->value(), w.rows->value(), 1);
        sequence->setStartPosition(0, 0, w.captureState->value() - 1);
    } else {
        sequence->setCounts(w.columns->value(), 1, 1);
        // The boxes count from 1 and the sequence from 0: row 2 in the window starts at row 1
        // here.
        sequence->setStartPosition(0, w.captureRow->value() - 1, w.captureState->value() - 1);
    }
    sequence->downloadFolder = QDir::toNativeSeparators(folder);
    if (stores)
        QDir().mkpath(folder);
    // The values stored in the combo boxes are cast directly, so they must stay equal to the
    // enum's values.
    sequence->triggerMode = TwTurntableSequence::TriggerMode(triggerMode);
    sequence->imageSource = TwTurntableSequence::ImageSource(source);
    if (source == 1) {
        sequence->folderMode = TwTurntableSequence::FolderMode(mode);
        sequence->setWatchedFolder(w.watchedFolder->text());
    }
    // Connections made here end in dropSequence; a new receiver other than this window or the
    // table view has to be cut there as well.
    connect(sequence, &TwTurntableSequence::debugLog, this, &DlgObjectControl::addDebugLogMsg);
    connect(sequence, &TwTurntableSequence::messageLog, this, &DlgObjectControl::addLogMsg);
    connect(sequence, &TwTurntableSequence::errorLog, this, &DlgObjectControl::addErrorLogMsg);
    connect(sequence, &TwTurntableSequence::currentImageChanged, this, &DlgObjectControl::currentImageChanged);
    connect(sequence, &TwTurntableSequence::currentImageChanged, w.tableView, &TwTurnTableView::currentImageChanged);
    connect(sequence, &TwTurntableSequence::currentTableChanged, this, &DlgObjectControl::currentTableChanged);
    connect(sequence, &TwTurntableSequence::currentTableChanged, w.tableView, &TwTurnTableView::currentTableChanged);
    connect(sequence, &TwTurntableSequence::stateChanged, this, &DlgObjectControl::sequenceStateChanged);
    // A reshoot or a single step on the kept sequence starts and ends without the start buttons.
    connect(sequence, &TwTurntableSequence::stateChanged, this, [this] {
        if (isBusy() != lastBusy)
            updateButtons();
    });
    connect(sequence, qOverload<QByteArray, QString, int, int, int>(&TwTurntableSequence::newImage), this,
            &DlgObjectControl::newImage);
    return true;
}

void DlgObjectControl::doSequence()
{
    if (refuseWhileBusy())
        return;
    if (!createSequence())
        return;
    const int source = w.imageSource->currentData().toInt();
    if (camera) {
        if (camera->isLiveViewActive())
            camera->stopLiveView();
        // Shooting to RAM is used just when the camera itself delivers the pictures; for the other
        // sources it is turned off whatever the box says.
        camera->setShootToRam(source == 0 && w.shootToRam->isChecked());
    }
    sequence->interleavedDownload = w.interleaved->isChecked() && source != 2;
    w.startButton->setEnabled(false);
    w.quickButton->setEnabled(false);
    w.pauseButton->setEnabled(true);
    w.stepButton->setEnabled(false);
    w.pauseButton->setToolTip(tr("Pause"));
    w.pauseButton->setAccessibleName(tr("Pause"));
    // Connected here and not in createSequence, so that the end of a quick shoot does not go
    // through sequenceFinished and move the row or state on.
    connect(sequence, &TwTurntableSequence::finished, this, &DlgObjectControl::sequenceFinished);
    connect(sequence, &TwTurntableSequence::aborted, this, &DlgObjectControl::sequenceFinished);
    // The member can be cleared or replaced while start runs, so the checks afterwards use a
    // guarded pointer to the sequence that was started.
    const QPointer<TwTurntableSequence> started = sequence;
    started->start();
    // A run that did not begin (no storage) ends without a signal: the buttons go back here.
    if (started && !started->isRunning() && !started->isStopped())
        resetRunButtons();
    updateButtons();
}

void DlgObjectControl::doQuickShoot()
{
    if (refuseWhileBusy())
        return;
    // Disabled before the warning below, so that neither button can be pressed again while it is
    // open.
    w.startButton->setEnabled(false);
    w.quickButton->setEnabled(false);
    if (w.trigger->currentData().toInt() != 1) {
        // Shown until the user answers Ignore: then never again (the setting a "Do not warn
        // again" box keeps, so that an earlier choice still counts).
        const QString ignored = TwMessageBox::settingName(QStringLiteral("quickshoottrigger"));
        // Ok and Ignore both go on with the quick shoot; they differ in whether the warning comes
        // again next time.
        if (!QSettings().value(ignored, false).toBool()
            && TwPrompt::warning(this, tr("Start Quick Shoot"),
                                 tr("In Quickshoot mode the camera is triggered from your turntable.\nPlease make sure, "
                                    "that you have a trigger connection from your table to the camera!"),
                                 QMessageBox::Ok | QMessageBox::Ignore, QMessageBox::Ok)
                == QMessageBox::Ignore)
            QSettings().setValue(ignored, true);
    }
    if (createSequence()) {
        if (camera) {
            if (camera->isLiveViewActive())
                camera->stopLiveView();
            camera->setShootToRam(false);
        }
        // The quick shoot returns when it is over, the window's slots running inside it meanwhile;
        // or at once, waiting in Start for the files already in the watched folder to be read, and
        // it goes on from there: a running sequence keeps the window busy until it is over.
        QPointer<DlgObjectControl> self(this);
        quickShooting = true;
        updateButtons();
        QPointer<TwTurntableSequence> running = sequence;
        running->quickShoot();
        // The window itself may have been destroyed inside quickShoot. From there on no member may
        // be touched, which is why the check uses a local pointer.
        if (!self)
            return;
        quickShooting = false;
    }
    // Also reached when createSequence failed, since both buttons were disabled at the start.
    updateButtons();
}

void DlgObjectControl::pauseSequence()
{
    if (!sequence)
        return;
    // The request counts, not whether the sequence has come to rest yet: a second press takes the
    // pause back. Single steps are offered just while a pause is requested.
    if (sequence->isPauseRequested()) {
        sequence->resume();
        w.pauseButton->setToolTip(tr("Pause"));
        w.pauseButton->setAccessibleName(tr("Pause"));
        w.stepButton->setEnabled(false);
    } else {
        sequence->pause();
        w.pauseButton->setToolTip(tr("Resume"));
        w.pauseButton->setAccessibleName(tr("Resume"));
        w.stepButton->setEnabled(true);
    }
}

void DlgObjectControl::singleStepSequence()
{
    if (sequence)
        sequence->singleStep();
}

void DlgObjectControl::sequenceAbort()
{
    // The table is stopped first and also without a sequence, which ends a command given by hand.
    // The sequence is kept, and its isStopped tells sequenceFinished that the run was aborted.
    turntable->abort();
    if (sequence)
        sequence->abort();
}

void DlgObjectControl::resetRunButtons()
{
    w.pauseButton->setEnabled(false);
    w.pauseButton->setToolTip(tr("Pause"));
    w.pauseButton->setAccessibleName(tr("Pause"));
    w.stepButton->setEnabled(false);
}

// Serves both the normal end and the abort of a run.
void DlgObjectControl::sequenceFinished()
{
    resetRunButtons();
    updateButtons();
    TwObjectProject* current = project();
    // Moves the window on to what is to be captured next. After an abort the row and state stay,
    // so that the same run can be repeated.
    if (sequence && !sequence->isStopped() && current) {
        if (turntable->isMultirow()) {
            if (current->states() > 1 && w.captureState->value() < w.states->value())
                w.captureState->setValue(w.captureState->value() + 1);
        } else if (current->rows() > 1 && w.captureRow->value() < w.rows->value()) {
            w.captureRow->setValue(w.captureRow->value() + 1);
        } else if (current->states() > 1 && w.captureState->value() < w.states->value()) {
            w.captureState->setValue(w.captureState->value() + 1);
            w.captureRow->setValue(1);
        }
    }
    if (mainWindow)
        mainWindow->updateLabels();
}

void DlgObjectControl::sequenceStateChanged()
{
    if (sequence)
        w.statusLabel->setText(sequence->stateName());
}

void DlgObjectControl::currentImageChanged(int column, int row, int state)
{
    TwObjectProject* current = project();
    if (!current)
        return;
    // The selection follows the run: the cell being captured becomes the single selected one. A
    // position without an image leaves nothing selected.
    current->setAllImagesSelected(false);
    if (const TwObjectImagePtr cell = current->image(column, row, state, 0))
        cell->setSelected(true);
    lightTable->refreshTables();
}

void DlgObjectControl::currentTableChanged(int column, int row, int state)
{
    qCDebug(lcCapture).noquote() << QStringLiteral("Table changed %1, %2, %3").arg(column).arg(row).arg(state);
}

void DlgObjectControl::imageUpdate()
{
    lightTable->refreshTables();
}

// ---- preview tool bar -------------------------------------------------------------------------

void DlgObjectControl::columnRowStateChanged(int)
{
    lightTable->showImageAt(w.reviewColumn->value(), w.reviewRow->value(), w.reviewState->value());
}

void DlgObjectControl::slotIsReviewImage(int column, int row, int state)
{
    // A single -1 is enough to say that the preview shows no cell. The boxes are then disabled but
    // keep their numbers.
    const bool review = column != -1 && row != -1 && state != -1;
    w.reshootAction->setEnabled(review);
    for (QSpinBox* spin : {w.reviewColumn, w.reviewRow, w.reviewState})
        spin->setEnabled(review);
    TwObjectProject* current = project();
    if (!review || !current)
        return;
    // Set quietly: the preview already shows this cell.
    const QSignalBlocker c(w.reviewColumn), r(w.reviewRow), s(w.reviewState);
    // The maximum is raised before the value is set, because a spin box cuts a value down to its
    // maximum: column 35 with an old maximum of 23 would become 23.
    w.reviewColumn->setMaximum(current->columns() - 1);
    w.reviewRow->setMaximum(current->rows() - 1);
    w.reviewState->setMaximum(current->states() - 1);
    w.reviewColumn->setValue(column);
    w.reviewRow->setValue(row);
    w.reviewState->setValue(state);
}

void DlgObjectControl::slotPreviewRequestImage(int deltacolumn, int deltarow, int deltastate)
{
    // One direction per call, the first that is not 0. Stepping the box instead of computing a
    // position keeps the step within the grid's limits.
    if (deltacolumn != 0)
        w.reviewColumn->stepBy(deltacolumn);
    else if (deltarow != 0)
        w.reviewRow->stepBy(deltarow);
    else if (deltastate != 0)
        w.reviewState->stepBy(deltastate);
}

void DlgObjectControl::zoomChanged(int index)
{
    preview->setZoom(w.zoom->itemData(index).toDouble());
}

void DlgObjectControl::setZoomValue(double value)
{
    // Cut to two decimals to match the values in the list: 0.3333 becomes 0.33.
    const double rounded = std::floor(value * 100) / 100;
    // The list just follows the preview here. Unblocked, the change could come back through
    // zoomChanged, and for index -1 the missing item data would read as a zoom of 0.
    const QSignalBlocker block(w.zoom);
    int found = -1;
    // qFuzzyCompare is not usable near 0, so both sides are shifted by 1. A zoom that is not in
    // the list leaves found at -1 and the list without a selection.
    for (int i = 0; i < w.zoom->count(); ++i)
        if (qFuzzyCompare(1 + w.zoom->itemData(i).toDouble(), 1 + rounded))
            found = i;
    w.zoom->setCurrentIndex(found);
}

void DlgObjectControl::setDisplayModeIcon(int mode)
{
    // The icons stand in the order of the display mode's numbers, since setDisplayMode casts the
    // enum to an index. A number outside the three leaves the icon as it is.
    static const char* const icons[] = {":/images/displaymode_normal.png", ":/images/displaymode_highlights.png",
                                        ":/images/displaymode_shadows.png"};
    if (mode >= 0 && mode <= 2)
        w.displayMode->setIcon(QIcon(QLatin1String(icons[mode])));
}

void DlgObjectControl::displayNormal()
{
    setDisplayModeIcon(0);
    preview->setDisplayMode(TwCameraPreview::Normal);
}

void DlgObjectControl::displayHighlights()
{
    setDisplayModeIcon(1);
    preview->setDisplayMode(TwCameraPreview::Highlights);
}

void DlgObjectControl::displayShadows()
{
    setDisplayModeIcon(2);
    preview->setDisplayMode(TwCameraPreview::Shadows);
}

// Sets just the icon and does not call the preview, so a mode reported by the preview does not go
// back to it.
void DlgObjectControl::setDisplayMode(TwCameraPreview::DisplayMode mode)
{
    setDisplayModeIcon(int(mode));
}

void DlgObjectControl::orientationChanged(int index)
{
    TwObjectProject* current = project();
    if (!current || !current->configuration() || !current->configuration()->imageprocessing
        || !current->configuration()->imageprocessing->crop)
        return;
    const int now = w.rotation->itemData(index).toInt();
    // Read before the new orientation is stored, as the difference below depends on the old one.
    const int before = projectOrientation(current);
    if (now == before)
        return;
    // The clockwise or counterclockwise sense does not matter here, just the difference within one
    // turn: from 270 to 0 is -270, which becomes 90.
    int delta = now - before;
    if (delta < 0)
        delta += 360;
    // The preview and the thumbnails already show the old orientation, so they are turned by the
    // difference, whereas the project stores the full new angle.
    preview->setOrientation(delta);
    current->configuration()->imageprocessing->crop->setOrientation(now);
    for (const TwObjectImagePtr& cell : current->images()) {
        if (cell->thumbnail().isNull())
            continue;
        TwImage thumbnail;
        thumbnail.fromQImage(cell->thumbnail());
        cell->setThumbnail(turned(thumbnail, delta));
    }
    lightTable->refreshTables();
}

// ---- log --------------------------------------------------------------------------------------

void DlgObjectControl::appendLogLine(const QString& line)
{
    // QTextEdit::append takes text that looks like markup as rich text, whatever
    // acceptRichText says; a cursor's insertText never does.
    QScrollBar* bar = w.log->verticalScrollBar();
    // Asked before the line is added, which moves the maximum. A reader who has scrolled up keeps
    // the place; otherwise the log follows the new line.
    const bool atBottom = bar->value() >= bar->maximum();
    const QTextCharFormat format = w.log->currentCharFormat();
    QTextCursor cursor(w.log->document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    // An empty document already has its first block. Adding another would leave a blank line at
    // the top.
    if (!w.log->document()->isEmpty())
        cursor.insertBlock(cursor.blockFormat(), format);
    cursor.insertText(line, format);
    cursor.endEditBlock();
    if (atBottom)
        bar->setValue(bar->maximum());
}

void DlgObjectControl::addLogMsg(QString msg)
{
    qCInfo(lcCapture).noquote() << msg;
    appendLogLine(msg);
}

void DlgObjectControl::addDebugLogMsg(QString msg)
{
    qCDebug(lcCapture).noquote() << msg;
    // The setting is read for each message, so that a change takes effect at once. The logging
    // category gets the message either way.
    if (QSettings().value(QStringLiteral("capture/showdebuglog"), false).toBool())
        appendLogLine(msg);
}

void DlgObjectControl::addErrorLogMsg(QString msg)
{
    addLogMsg(msg);
    // The tab is found by its position as the last one; a tab added behind it would come to the
    // front instead.
    w.rightTabs->setCurrentIndex(w.rightTabs->count() - 1);
}
