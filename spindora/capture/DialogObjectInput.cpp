/*
 * Edits where an object project takes its images from: the light table, a numbered file sequence
 * or a QTVR movie. The constructor builds a group of controls for each, loads the stored settings
 * and connects the slots; the chosen type then decides which groups show. Edits stay in the
 * controls until accept() has checked the grid size and written them to the configuration. The
 * preview and the pattern test work on the values in the controls, so a pattern can be tried
 * before it is stored.
 */
#include "spindora/capture/DialogObjectInput.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectInput.h"
#include "spindora/core/TwTemporarySetting.h"
#include "spindora/core/widgets/TwProgressDialog.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/project/TwFileNamePattern.h"
#include "spindora/project/TwObjectProject.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>


namespace {

// The item data of the type box and the keys for inputTypeLabels and inputTypeKeys. They are not
// positions in the box, where the sequence comes before the movie.
constexpr int typeImages = 0;
constexpr int typeQtvr = 2;
constexpr int typeSequence = 3;

QGroupBox* groupWithGrid(const QString& title, QGridLayout*& grid)
{
    // Created without a parent; the group gets one when the dialog's layout takes it in. The grid
    // comes back through the reference, so the constructor can reuse one variable for group after
    // group.
    auto* group = new QGroupBox(title);
    grid = new QGridLayout(group);
    return group;
}

} // namespace

DialogObjectInput::DialogObjectInput(TwObjectProject* project, QWidget* parent) : TwDialog(parent), m_project(project)
{
    RtvConfigObject* root = m_project->configuration();
    // Without a configuration both pointers are null, and the rows below are handed null in place
    // of an object.
    RtvConfigObjectInput* input = root ? root->input : nullptr;

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);

    QGridLayout* grid = nullptr;
    m_inputGroup = groupWithGrid(tr("Input:"), grid);
    m_type = new QComboBox;
    // The image strip exists among the types but is not offered.
    for (int type : {typeImages, typeSequence, typeQtvr})
        m_type->addItem(inputTypeLabels.value(type), type);
    // A stored type without entry shows none.
    m_type->setCurrentIndex(-1);
    addWidgetRowLeftAligned(grid, tr("Type:"), m_type, input, "inputType");
    m_hint = addTextRow(grid, tr("Add the individual images directly to the light table in the main window."));
    m_openLightTable = new QPushButton(tr("Open Light Table"));
    // rowCount() is the next free row, so the button goes below what was added before; rowCount()
    // - 1, used for the Open buttons, is the row just filled.
    grid->addWidget(m_openLightTable, grid->rowCount(), 0, 1, 2, Qt::AlignHCenter);

    m_locationGroup = groupWithGrid(tr("File Location:"), grid);
    m_basePath = addLineEditRow(grid, tr("Path:"), root, "basePath");
    auto* openPath = new QPushButton(tr("Open..."));
    grid->addWidget(openPath, grid->rowCount() - 1, 2);

    m_sequenceGroup = groupWithGrid(tr("Sequence Setup"), grid);
    m_columns = addSpinBoxRow(grid, tr("Columns:"), 1, 9999, input, "columns");
    m_rows = addSpinBoxRow(grid, tr("Rows:"), 1, 9999, input, "rows");
    m_states = addSpinBoxRow(grid, tr("States:"), 1, 9999, input, "states");
    m_pattern = addLineEditRow(grid, tr("Pattern:"), input, "sequencePattern");
    m_preview = new QLabel(QStringLiteral("-"));
    m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_preview->setTextFormat(Qt::RichText);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(m_preview, grid->rowCount(), 1);
    auto* testRow = new QHBoxLayout;
    m_testPattern = new QPushButton(tr("Test Pattern"));
    testRow->addWidget(m_testPattern);
    testRow->addStretch();
    grid->addLayout(testRow, grid->rowCount(), 1);

    m_movieGroup = groupWithGrid(tr("QTVR File:"), grid);
    m_movieFile = addLineEditRow(grid, tr("File:"), root, "filename");
    auto* openMovie = new QPushButton(tr("Open..."));
    grid->addWidget(openMovie, grid->rowCount() - 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_inputGroup);
    layout->addWidget(m_locationGroup);
    layout->addWidget(m_sequenceGroup);
    layout->addWidget(m_movieGroup);
    layout->addStretch();
    layout->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &DialogObjectInput::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &DialogObjectInput::reject);
    // The slots touch controls from all the groups, so they are connected only after everything
    // exists. Clearing the type's selection above therefore did not trigger updateControls too
    // early.
    connect(m_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &DialogObjectInput::updateControls);
    for (QSpinBox* spin : {m_columns, m_rows, m_states})
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &DialogObjectInput::updateSequenceLabel);
    // The preview waits for the end of the input, so a half-typed pattern is not evaluated at each
    // key.
    connect(m_pattern, &QLineEdit::editingFinished, this, &DialogObjectInput::updateSequenceLabel);
    connect(openPath, &QPushButton::clicked, this, &DialogObjectInput::openInputPath);
    connect(openMovie, &QPushButton::clicked, this, &DialogObjectInput::openFilename);
    connect(m_testPattern, &QPushButton::clicked, this, &DialogObjectInput::testPattern);
    connect(m_openLightTable, &QPushButton::clicked, this, &DialogObjectInput::openLightTable);

    setWindowTitle(tr("Input"));
    setMinimumWidth(500);
    updateDataToUI();
    // Called directly because loading the settings may leave the type's index as it was, and then
    // no signal would set the groups' visibility.
    updateControls();
    updateSequenceLabel();
}

DialogObjectInput::~DialogObjectInput() = default;

int DialogObjectInput::inputType() const
{
    // With nothing selected the dialog behaves as for individual images and shows the light table
    // hint.
    return m_type->currentIndex() >= 0 ? m_type->currentData().toInt() : typeImages;
}

bool DialogObjectInput::checkGridSize()
{
    // Widening the first factor makes the whole product 64 bits wide: the largest input, 9999 x
    // 9999 x 9999, is about 10^12 and would overflow an int.
    const qint64 cells = qint64(m_columns->value()) * m_rows->value() * m_states->value();
    if (cells <= TwObjectProject::maximumCells)
        return true;
    TwPrompt::warning(this, tr("Input"),
                      tr("A grid of %1 x %2 x %3 images is too large: a project holds at most %4 images.")
                          .arg(m_columns->value())
                          .arg(m_rows->value())
                          .arg(m_states->value())
                          .arg(TwObjectProject::maximumCells));
    return false;
}

void DialogObjectInput::accept()
{
    // The project would refuse the grid when it is rebuilt; nothing is written.
    if (!checkGridSize())
        return;
    // Written before the dialog closes, so code that reacts to its acceptance finds the new
    // settings in the configuration.
    updateUIToData();
    TwDialog::accept();
}

void DialogObjectInput::updateControls()
{
    const int type = inputType();
    m_sequenceGroup->setVisible(type == typeSequence);
    m_locationGroup->setVisible(type == typeSequence);
    m_hint->setVisible(type == typeImages);
    m_openLightTable->setVisible(type == typeImages);
    m_movieGroup->setVisible(type == typeQtvr);
    // The preview skips its work while another type is selected, so it has to catch up when the
    // sequence group appears.
    updateSequenceLabel();
}

void DialogObjectInput::updateSequenceLabel()
{
    if (inputType() != typeSequence)
        return;
    const int columns = m_columns->value();
    const int rows = m_rows->value();
    const int states = m_states->value();
    const QString pattern = m_pattern->text();

    struct Example {
        QString caption;
        int column, row, state;
    };
    // The first image is always shown, then one example for each dimension larger than 1, each
    // going to the last index reached so far. With 36 columns, 3 rows and 1 state these are column
    // 0 row 0, column 35 row 0 and column 35 row 2.
    QVector<Example> examples{{tr("Column %1, Row %2:").arg(0).arg(0), 0, 0, 0}};
    if (columns > 1)
        examples.append({tr("Column %1, Row %2:").arg(columns - 1).arg(0), columns - 1, 0, 0});
    if (rows > 1)
        examples.append({tr("Column %1, Row %2:").arg(columns - 1).arg(rows - 1), columns - 1, rows - 1, 0});
    if (states > 1) {
        examples.append({tr("Column %1, Row %2, State %3:").arg(columns - 1).arg(rows - 1).arg(states - 1),
                         columns - 1, rows - 1, states - 1});
    }

    QString text = QStringLiteral("<table>");
    for (const Example& example : qAsConst(examples)) {
        const TwFileNamePatternResult name = TwFileNamePattern::evaluate(
            pattern, example.column, example.row, example.state, 0, columns, rows, states, 1, nullptr);
        // A stopped pattern says why in place of the name; the next examples would only loop too.
        const QString shown = name.timedOut ? name.error : name.text;
        // The name is the pattern's result, which may hold markup: it is shown as text.
        text += QStringLiteral("<tr><td>") + example.caption.toHtmlEscaped() + QStringLiteral("</td>\n<td><b>") +
                shown.toHtmlEscaped() + QStringLiteral("</b></td>\n</tr>");
        if (name.timedOut)
            break;
    }
    text += QStringLiteral("</table>");
    m_preview->setText(text);
}

void DialogObjectInput::testPattern()
{
    const int columns = m_columns->value();
    const int rows = m_rows->value();
    const int states = m_states->value();
    const QString pattern = m_pattern->text();
    RtvConfigObject* root = m_project->configuration();
    // Comes before the loops, because the grid size sets how many names are evaluated and how many
    // files are looked up.
    if (!checkGridSize())
        return;

    // At most one of these three outcomes is set, since each of them ends the loops; when none is
    // set, all files were found.
    QString missing;
    QString stopped;
    bool cancelled = false;
    {
        // The names resolve as they will once the dialog is accepted: against the base path as
        // typed, for an image sequence. Both settings are put back before anything is shown.
        const TwTemporarySetting basePath(root, "basepath", m_basePath->text());
        const TwTemporarySetting type(root ? root->input : nullptr, "type", inputTypeKeys.value(typeSequence));
        // Lives in this block like the two settings, so the progress window is gone before a
        // message appears.
        TwProgressDialog progress(this);
        TwProgress* line = progress.currentProgress();
        line->start();
        // One step for each image: 36 columns, 3 rows and 2 states make 216.
        line->setMaximum(columns * rows * states);
        line->setText(tr("Test Pattern"));
        // State outermost, column innermost; the first missing file ends the test, and no later
        // name is evaluated.
        for (int s = 0; s < states && missing.isEmpty() && stopped.isEmpty() && !cancelled; ++s) {
            for (int r = 0; r < rows && missing.isEmpty() && stopped.isEmpty() && !cancelled; ++r) {
                for (int c = 0; c < columns; ++c) {
                    line->increment();
                    // Asked before the name is evaluated, so that a cancelled test does no further
                    // pattern or disk work.
                    if (line->isCancelled()) {
                        cancelled = true;
                        // Leaves only the column loop; the row and state loops stop because their
                        // conditions test the same three variables.
                        break;
                    }
                    const TwFileNamePatternResult name =
                        TwFileNamePattern::evaluate(pattern, c, r, s, 0, columns, rows, states, 1, nullptr);
                    if (name.timedOut) {
                        stopped = name.error;
                        break;
                    }
                    // Resolved through the project, which at this point holds the temporary base
                    // path and type.
                    const QString file = m_project->absoluteFilePath(name.text, true);
                    if (!QFileInfo::exists(file)) {
                        missing = file;
                        break;
                    }
                }
            }
        }
        line->finish();
    }

    // The user ended the test, so no result is reported for the part already done.
    if (cancelled)
        return;
    if (!stopped.isEmpty())
        TwPrompt::warning(this, tr("Test Pattern"), stopped);
    else if (!missing.isEmpty())
        TwPrompt::warning(this, tr("Test Pattern"), tr("File '%1' not found!").arg(QDir::toNativeSeparators(missing)));
    else
        TwPrompt::information(this, tr("Test Pattern"), tr("All files found!"));
}

void DialogObjectInput::openInputPath()
{
    // A sequence's base path is resolved against the project file's folder: the dialog starts in
    // the folder it names now, and the folder chosen is stored by the rule a Save As names it
    // again by (relative to the project file's folder when it lies there or one level up, else
    // absolute).
    const QString projectFile = m_project->projectFile();
    const QDir projectFolder = QFileInfo(projectFile).absoluteDir();
    QString start;
    if (!projectFile.isEmpty()) {
        // The typed text may hold placeholders and native separators; both are resolved before it
        // is used as a path.
        const QString typed = QDir::fromNativeSeparators(m_project->expandPlaceholders(m_basePath->text().trimmed()));
        // An absolute path stays as it is, and a relative one starts at the project's folder: with
        // the project in /work/car, "../shots" becomes /work/shots. An empty field gives the
        // project's folder itself.
        start = QDir::cleanPath(projectFolder.absoluteFilePath(typed.isEmpty() ? QStringLiteral(".") : typed));
    } else {
        // A project without a file has no folder to resolve against, so the last used path serves
        // as the start, and the pictures folder below if there is none.
        start = QSettings().value(QStringLiteral("general/lastpath")).toString();
    }
    if (start.isEmpty())
        start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString folder = TwPrompt::existingFolder(this, tr("Base Path"), start);
    // An empty result means the choice was cancelled; the field keeps its text.
    if (folder.isEmpty())
        return;
    // Changes only the field; the configuration follows when the dialog is accepted.
    m_basePath->setText(QDir::toNativeSeparators(TwProject::storedFolderPath(projectFile, folder)));
}

void DialogObjectInput::openFilename()
{
    // The dialog opens at the file the field names now, resolved through the project, even if that
    // name is not stored yet.
    const QString name = m_project->absoluteFilePath(QDir::fromNativeSeparators(m_movieFile->text()), true);
    const QString chosen =
        TwPrompt::openFileName(this, tr("QTVR File"), name, tr("QuickTime Object Movie (*.mov)"));
    // Cancelled: the field keeps its file.
    if (!chosen.isEmpty())
        m_movieFile->setText(QDir::toNativeSeparators(chosen));
}

void DialogObjectInput::openLightTable()
{
    QWidget* owner = parentWidget();
    // The settings are stored and the dialog is closed first, so the light table opens on the new
    // input type.
    accept();
    // Refused settings (a grid too large) keep the window open, and the light table closed.
    if (result() != QDialog::Accepted)
        return;
    // The main window lies above this library; it is reached through its slot by name.
    if (owner && owner->inherits("ObjectMainWindow"))
        QMetaObject::invokeMethod(owner, "openLightTable");
}
