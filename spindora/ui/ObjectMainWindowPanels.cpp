// The side panels of the project window and their refresh from the project.
#include "spindora/ui/ObjectMainWindow.h"

#include "spindora/capture/DlgObjectControl.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectControl.h"
#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/core/RtvConfigObjectInput.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/RtvConfigObjectOutputItem.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/core/TwProductInfo.h"
#include "spindora/core/widgets/TwFileLabel.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/skin/SkinTextHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A button whose tool tip is also its accessible description.
QPushButton* makeButton(const QString& text, const QString& tip, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setToolTip(tip);
    return button;
}

// One of the three small panels: the label at the top left, a "Modify" button at the bottom right.
QGroupBox* smallPanel(const QString& title, QLabel* label, QPushButton* button, QWidget* parent)
{
    // Label and button arrive with another parent. Putting them into layouts that end up on the
    // box makes them its children, so they move, hide and are deleted with it. The column in
    // `right` belongs to no widget until addLayout() hands it to the row.
    auto* box = new QGroupBox(title, parent);
    auto* row = new QHBoxLayout(box);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(label, 1, Qt::AlignLeft | Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->addStretch();
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    right->addWidget(button);
    row->addLayout(right);
    return box;
}

} // namespace

// Builds the input panel; updateLabels() then fills its label, preview and button states. That
// method uses these widgets without checking them, so this and the other create functions must
// have run before the first refresh.
void ObjectMainWindow::createInputBox()
{
    inputBox = new QGroupBox(tr("Input"), this);
    auto* grid = new QGridLayout(inputBox);
    grid->setColumnStretch(0, 1);
    fileLabel = new TwFileLabel(inputBox);
    fileLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fileLabel->setText(tr("Filename: %1").arg(1));
    connect(fileLabel, &QLabel::linkActivated, this, &ObjectMainWindow::linkActivated);
    grid->addWidget(fileLabel, 0, 0, 1, 2);

    auto* previewColumn = new QVBoxLayout;
    previewLabel = new QLabel(inputBox);
    previewLabel->setAlignment(Qt::AlignCenter);
    // The same 100 x 100 that updateLabels() fits the thumbnail into, so the panel keeps its shape
    // whether the preview is full, flat or empty.
    previewLabel->setMinimumSize(100, 100);
    previewColumn->addWidget(previewLabel);
    previewColumn->addStretch();
    grid->addLayout(previewColumn, 1, 0);

    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    captureInputButton = makeButton(tr("Capture Input"), tr("Open the camera and turntable control."), inputBox);
    connect(captureInputButton, &QPushButton::clicked, this, &ObjectMainWindow::openControlWindow);
    selectInputButton = makeButton(tr("Select Input"), tr("Select the input format and images."), inputBox);
    selectInputButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    connect(selectInputButton, &QPushButton::clicked, this, &ObjectMainWindow::openInput);
    lightTableButton = makeButton(tr("Light Table"), tr("Open the light table to add and rearrange images."), inputBox);
    connect(lightTableButton, &QPushButton::clicked, this, &ObjectMainWindow::openLightTable);
    processImagesButton = makeButton(tr("Process Images"), tr("Crop and manipulate images."), inputBox);
    connect(processImagesButton, &QPushButton::clicked, this, &ObjectMainWindow::openImageProcessing);
    convertButton = makeButton(tr("Convert"), tr("Convert images and create new project."), inputBox);
    connect(convertButton, &QPushButton::clicked, this, &ObjectMainWindow::openConvert);
    for (QPushButton* button : {captureInputButton, selectInputButton, lightTableButton, processImagesButton, convertButton})
        buttons->addWidget(button);
    grid->addLayout(buttons, 1, 1);
}

void ObjectMainWindow::createViewingParameterBox()
{
    viewingParameterLabel = new QLabel(tr("VP: %1").arg(1), this);
    viewingParameterButton = makeButton(tr("Modify"), tr("Change viewing parameters and default view."), this);
    connect(viewingParameterButton, &QPushButton::clicked, this, &ObjectMainWindow::openViewingParameter);
    viewingParameterBox = smallPanel(tr("Viewing Parameters"), viewingParameterLabel, viewingParameterButton, this);
}

void ObjectMainWindow::createUserDataBox()
{
    userDataLabel = new QLabel(tr("User Data: %1").arg(1), this);
    userDataButton = makeButton(tr("Modify"), tr("Change user data fields (information added to the output file)."), this);
    connect(userDataButton, &QPushButton::clicked, this, &ObjectMainWindow::openUserdata);
    userDataBox = smallPanel(tr("User Data"), userDataLabel, userDataButton, this);
}

void ObjectMainWindow::createHotspotBox()
{
    hotspotLabel = new QLabel(tr("Hotspots %1").arg(1), this);
    hotspotButton = makeButton(tr("Modify"), tr("Change/Add hotspots."), this);
    connect(hotspotButton, &QPushButton::clicked, this, &ObjectMainWindow::openHotspot);
    hotspotBox = smallPanel(tr("Hotspots"), hotspotLabel, hotspotButton, this);
}

void ObjectMainWindow::createOutputBox()
{
    outputBox = new QGroupBox(tr("Output"), this);
    auto* column = new QVBoxLayout(outputBox);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("New Output Format:"), outputBox));
    formatCombo = new QComboBox(outputBox);
    // The visible name goes through tr(), while the item data is a fixed key. Code that needs to
    // know the chosen format should read the data, since the text changes with the language.
    formatCombo->addItem(tr("HTML5"), QStringLiteral("htmlcss"));
    formatCombo->addItem(tr("Flash"), QStringLiteral("flash"));
    formatCombo->addItem(tr("QuickTime"), QStringLiteral("qtvr"));
    top->addWidget(formatCombo);
    addFormatButton = makeButton(tr("Add"), tr("Add new output format."), outputBox);
    addFormatButton->setIcon(QIcon(QStringLiteral(":/images/actions/add.png")));
    connect(addFormatButton, &QPushButton::clicked, this, &ObjectMainWindow::addFormatClicked);
    top->addWidget(addFormatButton);
    top->addStretch();
    column->addLayout(top);

    outputScrollArea = new QScrollArea(outputBox);
    outputScrollArea->setFrameShape(QFrame::NoFrame);
    outputScrollArea->setWidgetResizable(true);
    auto* content = new QWidget(outputScrollArea);
    outputListLayout = new QVBoxLayout(content);
    // This stretch must stay the last entry of the list: boxes inserted before it are packed at
    // the top, while one appended after it would be pushed to the bottom.
    outputListLayout->addStretch(1);
    outputScrollArea->setWidget(content);
    column->addWidget(outputScrollArea, 1);

    auto* bottom = new QHBoxLayout;
    openAfterCreationCheck = new QCheckBox(tr("Open after creation"), outputBox);
    // The stored setting gives the starting state, on when there is none. openAfterCreation() asks
    // the check box itself, so a later click counts for the next export at once.
    openAfterCreationCheck->setChecked(QSettings().value(QStringLiteral("export/openaftercreate"), true).toBool());
    bottom->addWidget(openAfterCreationCheck);
    bottom->addStretch();
    createAllButton = makeButton(tr("Create All"), tr("Create all output files."), outputBox);
    createAllButton->setIcon(QIcon(QStringLiteral(":/images/actions/gears3.png")));
    connect(createAllButton, &QPushButton::clicked, this, &ObjectMainWindow::exportAll);
    bottom->addWidget(createAllButton);
    column->addLayout(bottom);
}

// A missing check box counts as off. The output boxes ask this after a successful export to decide
// whether to open the result.
bool ObjectMainWindow::openAfterCreation() const
{
    return openAfterCreationCheck && openAfterCreationCheck->isChecked();
}

void ObjectMainWindow::linkActivated(const QString& link)
{
    QDesktopServices::openUrl(QUrl(link));
}

// Rebuilds the title, the panel texts, the preview and the button states from the project in one
// pass, so callers need not say what changed. The project itself must exist; its configuration may
// be missing, in which case the start view is 0, the user data empty and the hotspot count 0.
void ObjectMainWindow::updateLabels()
{
    // A call that arrives while a refresh is running is dropped, not queued: the outer pass goes
    // on and nothing recurses.
    if (m_refreshingLabels)
        return;
    // Resets the flag on leaving the function by whatever path; a flag left true would turn later
    // refreshes into no-ops.
    const QScopedValueRollback<bool> refreshing(m_refreshingLabels, true);
    TwObjectProject* project = m_project.get();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QString file = project->projectFile();
    const QString fileName = QFileInfo(file).fileName();

    // Each of these sends the title to the window system again, for the window manager to read
    // and draw, even where nothing changed (QWidget::setWindowModified always does): asked only
    // where something did.
    const QString windowName = file.isEmpty() ? productNameAndVersion()
                                         : QStringLiteral("%1[*] - %2").arg(fileName, QStringLiteral("VANTOR Spindora"));
    // A project without a file has no "[*]" in its title, the place where Qt puts the modified
    // mark, so it is shown as unmodified and isModified() is not even asked. For a saved one the
    // question is more than a plain read: reloadGrid() loads its grid beforehand because asking
    // can write the project's grid over the configuration.
    const bool modified = !file.isEmpty() && isModified();
    if (windowFilePath() != file)
        setWindowFilePath(file);
    // Set before setWindowModified(): Qt expects the "[*]" placeholder in the title when the mark
    // is switched on, which matters once a new project gets its first file name.
    if (windowTitle() != windowName)
        setWindowTitle(windowName);
    if (isWindowModified() != modified)
        setWindowModified(modified);
    // The capture window shows its owner's project name.
    if (DlgObjectControl* capture = captureWindow(); capture && capture->parent() == this)
        capture->setProjectName(fileName);

    // Input panel.
    const QString inputRow = rtl ? QStringLiteral("<tr><td align='left' style='white-space:pre'>%2</td>"
                                                  "<td style='white-space:pre'>%1:&nbsp;&nbsp;</td></tr>")
                                 : QStringLiteral("<tr><td style='white-space:pre'>%1:&nbsp;&nbsp;</td>"
                                                  "<td  align='left' style='white-space:pre'>%2</td></tr>");
    const QString dash = QStringLiteral("-");
    const QSize size = project->outputSize(true);
    // The two-argument arg() fills both places in one pass, so a file name that contains "%1" or
    // "%2" is not taken for a placeholder. Paths are escaped because the table is rich text, where
    // a "<" in a name would otherwise start a tag.
    const QString tip = QStringLiteral("<table>")
        + inputRow.arg(tr("Project File"), file.isEmpty() ? dash : QDir::toNativeSeparators(file).toHtmlEscaped())
        + inputRow.arg(tr("Image Size"), tr("%L1 x %L2").arg(size.width()).arg(size.height()))
        + inputRow.arg(tr("Dimensions"), tr("%L1 Columns, %L2 Rows").arg(project->columns()).arg(project->rows()))
        + QStringLiteral("</table>");
    fileLabel->setFileName(file);
    fileLabel->setText(QStringLiteral("<table>")
                       + inputRow.arg(tr("Project File"), file.isEmpty() ? dash : fileName.toHtmlEscaped())
                       + QStringLiteral("</table>"));
    fileLabel->setToolTip(tip);

    // Start view.
    RtvConfigObject* configuration = project->configuration();
    // The start view picks both the preview and the numbers shown under Viewing Parameters;
    // without a configuration it falls back to the first cell.
    const int startColumn = configuration ? configuration->control->startColumn() : 0;
    const int startRow = configuration ? configuration->control->startRow() : 0;
    const int startState = configuration ? configuration->control->startState() : 0;
    QPixmap preview;
    if (TwObjectImagePtr cell = project->image(startColumn, startRow, startState, 0)) {
        const QImage thumbnail = cell->showableThumbnail();
        if (!thumbnail.isNull()) {
            // At least a pixel across and down: a thumbnail of 256 x 1 fits 100 x 100 as 100 x 0.
            const QSize fitted = thumbnail.size().scaled(100, 100, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
            // The ratio is already worked into `fitted`, so it is ignored here: 400 x 300 has
            // become 100 x 75, and 300 x 400 has become 75 x 100.
            preview = QPixmap::fromImage(thumbnail.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
    }
    // Set even when null, as for an absent cell or one without a thumbnail: that clears the
    // picture shown before.
    previewLabel->setPixmap(preview);
    previewLabel->setToolTip(tip);

    // Viewing parameters.
    const QString vpRow = rtl ? QStringLiteral("<tr><td align='right'>%L2</td><td>%1:&nbsp;&nbsp;</td></tr>")
                              : QStringLiteral("<tr><td>%1:&nbsp;&nbsp;</td><td align='right'>%L2</td></tr>");
    // Two chained arg() calls here, unlike the tables above: %L2 needs the overload for numbers to
    // get the locale's digit grouping. The first call fills %1, the lowest number, even in the
    // right-to-left row where %L2 stands first. A start column of 1200 ends as "1,200" in an
    // English locale.
    QString vp = QStringLiteral("<table>") + vpRow.arg(tr("Start Column")).arg(startColumn)
        + vpRow.arg(tr("Start Row")).arg(startRow);
    if (configuration && configuration->input->states() > 1)
        vp += vpRow.arg(tr("Start State")).arg(startState);
    viewingParameterLabel->setText(vp + QStringLiteral("</table>"));

    // User data: shortened in the panel, whole in the tool tip.
    const QString udRow = rtl ? QStringLiteral("<tr><td style='white-space:pre'>%2</td>"
                                               "<td style='white-space:pre'>%1:&nbsp;</td></tr>")
                              : QStringLiteral("<tr><td style='white-space:pre'>%1:&nbsp;</td>"
                                               "<td style='white-space:pre'>%2</td></tr>");
    // Calls the given getter on the user data, or returns an empty string without a configuration,
    // so the rows below need no check of their own.
    const auto field = [configuration](QString (RtvConfigObjectUserdata::*get)() const) {
        return configuration ? (configuration->userdata->*get)() : QString();
    };
    const QString title = field(&RtvConfigObjectUserdata::title);
    const QString author = field(&RtvConfigObjectUserdata::author);
    const QString dateTime = field(&RtvConfigObjectUserdata::dateTime);
    // Shortened first, then escaped: cutting escaped text could split an entity, and an ampersand,
    // which escaping turns into five characters, would use up more of the 30.
    const auto shortText = [](const QString& text) { return elideText(text, 30).toHtmlEscaped(); };
    userDataLabel->setText(QStringLiteral("<table>") + udRow.arg(tr("Title"), shortText(title))
                           + udRow.arg(tr("Author"), shortText(author))
                           + udRow.arg(tr("Date/Time"), shortText(dateTime)) + QStringLiteral("</table>"));
    userDataLabel->setToolTip(QStringLiteral("<table>") + udRow.arg(tr("Title"), title.toHtmlEscaped())
                              + udRow.arg(tr("Description"), field(&RtvConfigObjectUserdata::description).toHtmlEscaped())
                              + udRow.arg(tr("Author"), author.toHtmlEscaped())
                              + udRow.arg(tr("Date/Time"), dateTime.toHtmlEscaped())
                              + udRow.arg(tr("Copyright"), field(&RtvConfigObjectUserdata::copyright).toHtmlEscaped())
                              + QStringLiteral("</table>"));

    hotspotLabel->setText(tr("%L1 Hotspots defined").arg(configuration ? configuration->hotspots->hotspots.size() : 0));

    // A project without cells counts as one without pictures.
    const TwObjectImagePtr first = project->image(0, 0, 0, 0);
    const bool hasPicture = first && !first->fileName().isEmpty();
    // Creating all outputs needs a project, a configuration and at least one item; a change to the
    // output list shows here at the next refresh.
    createAllButton->setEnabled(!project->isNullProject() && configuration && !configuration->output->items.isEmpty());
    hotspotButton->setEnabled(hasPicture);
    // Capturing and processing stay available even without pictures, unlike hotspots and
    // converting, which follow the first cell. State and tip are set again on each full refresh,
    // which undoes a change made elsewhere.
    captureInputButton->setEnabled(true);
    captureInputButton->setToolTip(tr("Open the camera and turntable control."));
    processImagesButton->setEnabled(true);
    processImagesButton->setToolTip(tr("Crop and manipulate images."));
    convertButton->show();
    convertButton->setEnabled(hasPicture);
    convertButton->setToolTip(tr("Convert images and create new project."));
}
