/*
 * Builds the window around two picture tables, one over the project's own grid and one over a
 * private spare project, and keeps the spin boxes, the state list and the tables in step with
 * them. New dimensions go from the spin boxes through updateToData into the project; a change
 * signalled by the project comes back through refreshRowsColumns. With two or more rows a list
 * picks the state shown, with one row the states become rows of the table. Since smaller
 * dimensions can move pictures to the spare project, accept compares its picture count before and
 * after applying them. The tables point at that project and must be deleted before it.
 */
#include "spindora/capture/DialogObjectLightTable.h"

#include "spindora/capture/ObjectLightTable.h"
#include "spindora/core/widgets/TwProgressDialog.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/image/TwImageFormats.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

// The icon is compiled into the static library; referencing its initialiser keeps the linker from
// dropping it. Outside any namespace, as Q_INIT_RESOURCE requires.
static void initLightTableResources()
{
    Q_INIT_RESOURCE(lighttable);
}

namespace {

const char lastPathKey[] = "lighttable/lastpath";
const char imageSizeKey[] = "lighttable/imagesize";
// These limits serve the spin box, the slider and the stored value alike. A stored 5000 is clamped
// to 200; text that is no number reads as 0 and becomes 20.
constexpr int minimumImageSize = 20;
constexpr int maximumImageSize = 200;
constexpr int defaultImageSize = 100;

QLabel* iconLabel(int edge)
{
    // A static local is initialised once, so the first icon registers the resource and later ones
    // skip it. It has to stand before the pixmap is loaded from that resource.
    static const bool registered = (initLightTableResources(), true);
    Q_UNUSED(registered)
    auto* label = new QLabel;
    label->setPixmap(QPixmap(QStringLiteral(":/images/image_icon.png"))
                         .scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return label;
}

// The area takes ownership of the table: deleting the area deletes the table with it, which the
// destructor relies on.
QScrollArea* scrollAreaFor(QWidget* table)
{
    auto* area = new QScrollArea;
    area->setWidget(table);
    // The table keeps its fixed size; the area scrolls over it.
    area->setWidgetResizable(false);
    area->setBackgroundRole(QPalette::Base);
    return area;
}

} // namespace

DialogObjectLightTable::DialogObjectLightTable(TwObjectProject* project, QWidget* parent)
    : TwDialog(parent), m_project(project), m_readOnly(project->inputType() != 0)
{
    QSettings settings;
    m_project->setAllImagesSelected(false);
    m_project->setLastImportFolder(settings.value(QLatin1String(lastPathKey)).toString());

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &DialogObjectLightTable::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &DialogObjectLightTable::reject);

    // Has to come before the tables, because the connection below needs the image size box made
    // there.
    buildControls();

    m_lightTable = new ObjectLightTable(m_project, nullptr, m_readOnly);
    m_lightScroll = scrollAreaFor(m_lightTable);
    connect(m_imageSize, QOverload<int>::of(&QSpinBox::valueChanged), m_lightTable, &ObjectLightTable::setImageSize);

    m_spareImages.setDimensions(1, 1, 1, 1);
    m_spareImages.setAutoGrow(true);
    m_spareImages.setAutoShrink(true);
    m_spareImages.setBasePath(m_project->basePath(true));
    // Registered in read-only mode as well, although no spare table is built then; the destructor
    // therefore checks it in both modes.
    m_project->setSpareProject(&m_spareImages);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_controls);
    layout->addWidget(new QLabel(tr("Input Images:")));
    layout->addWidget(m_lightScroll, 1);
    if (!m_readOnly) {
        // The strip keeps its own thumbnail size: the image size controls act on the grid only.
        m_spareTable = new ObjectLightTable(&m_spareImages, nullptr, false);
        m_lightTable->setLinkedTable(m_spareTable);
        m_spareScroll = scrollAreaFor(m_spareTable);
        m_spareScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_spareScroll->setFixedHeight(130);
        m_spareScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(new QLabel(tr("Spare Images:")));
        layout->addWidget(m_spareScroll, 1);
    }
    layout->addWidget(m_buttons);

    setMinimumSize(600, 500);
    setWindowTitle(m_readOnly ? tr("Light Table (read only)") : tr("Light Table"));

    // When read-only, updateFromData returns at once, so the second call is the one that fills the
    // state list and decides whether it shows.
    updateFromData();
    updateViewState();

    connect(m_project, &TwObjectProject::columnsRowsChanged, this, &DialogObjectLightTable::refreshRowsColumns);
    connect(m_project, &TwObjectProject::imagesUpdated, this, QOverload<>::of(&QWidget::update));

    // A damaged settings file must not make thumbnails of any size.
    const int size = std::clamp(settings.value(QLatin1String(imageSizeKey), defaultImageSize).toInt(),
                                minimumImageSize, maximumImageSize);
    // A spin box signals only a changed value. For a stored 100, which buildControls has already
    // set, nothing would reach the table, so its size is also set directly.
    m_imageSize->setValue(size);
    m_lightTable->setImageSize(size);

    m_lightTable->setFocus();
    loadSettings(QStringLiteral("lighttable"));
}

DialogObjectLightTable::~DialogObjectLightTable()
{
    // Child widgets would outlive the members: the tables go first, then the project forgets the
    // spare images, and the spare images go with their pictures.
    m_lightTable->setLinkedTable(nullptr);
    // Each area takes its table along, so the table pointers are cleared by hand afterwards. When
    // read-only m_spareScroll is null, which delete accepts.
    delete m_spareScroll;
    delete m_lightScroll;
    m_spareTable = nullptr;
    m_lightTable = nullptr;
    // Takes back only this window's own registration; a different spare project set in the
    // meantime stays.
    if (m_project->spareProject() == &m_spareImages)
        m_project->setSpareProject(nullptr);
}

// When read-only, the dimension boxes and the Update and Add Images buttons are not made and their
// pointers stay null. Code that uses them has to check m_readOnly first, as updateFromData,
// updateToData and addImagesDialog do.
void DialogObjectLightTable::buildControls()
{
    m_controls = new QGroupBox;
    auto* lines = new QVBoxLayout(m_controls);

    if (!m_readOnly) {
        auto* dimensions = new QHBoxLayout;
        auto addSpin = [&](const QString& label, int maximum) {
            auto* spin = new QSpinBox;
            spin->setRange(1, maximum);
            dimensions->addWidget(new QLabel(label));
            dimensions->addWidget(spin);
            return spin;
        };
        // The minimum of 1 rules out an empty grid. The maxima alone would still allow 99999 x
        // 1000 x 1000 cells, so updateToData checks the product.
        m_columns = addSpin(tr("Columns:"), 99999);
        m_rows = addSpin(tr("Rows:"), 1000);
        m_states = addSpin(tr("States:"), 1000);
        m_update = new QPushButton(tr("Update"));
        // A click leaves the focus on the table, where Delete and the selection keys work.
        m_update->setFocusPolicy(Qt::TabFocus);
        connect(m_update, &QPushButton::clicked, this, &DialogObjectLightTable::updateToData);
        dimensions->addWidget(m_update);
        dimensions->addStretch();
        lines->addLayout(dimensions);
    }

    auto* view = new QHBoxLayout;
    if (!m_readOnly) {
        m_addImages = new QPushButton(tr("Add Images"));
        m_addImages->setFocusPolicy(Qt::TabFocus);
        connect(m_addImages, &QPushButton::clicked, this, &DialogObjectLightTable::addImagesDialog);
        view->addWidget(m_addImages);
    }
    view->addWidget(new QLabel(tr("Image Size:")));
    m_imageSize = new QSpinBox;
    m_imageSize->setRange(minimumImageSize, maximumImageSize);
    m_imageSize->setSingleStep(10);
    m_imageSize->setValue(defaultImageSize);
    view->addWidget(m_imageSize);
    view->addSpacing(5);

    auto* slider = new QHBoxLayout;
    slider->setSpacing(4);
    m_imageSizeSlider = new QSlider(Qt::Horizontal);
    m_imageSizeSlider->setRange(m_imageSize->minimum(), m_imageSize->maximum());
    m_imageSizeSlider->setPageStep(10);
    m_imageSizeSlider->setValue(m_imageSize->value());
    m_imageSizeSlider->setToolTip(tr("Image Size"));
    m_imageSizeSlider->setAccessibleName(tr("Image Size"));
    // The two controls drive each other without looping: dragging to 130 sets the box, the box
    // sets the slider to 130, and a slider that already has the value emits nothing. Both need the
    // same range, or one would cut off the other's value.
    connect(m_imageSizeSlider, &QSlider::valueChanged, m_imageSize, &QSpinBox::setValue);
    connect(m_imageSize, QOverload<int>::of(&QSpinBox::valueChanged), m_imageSizeSlider, &QSlider::setValue);
    slider->addWidget(iconLabel(16), 0, Qt::AlignVCenter);
    slider->addWidget(m_imageSizeSlider);
    slider->addWidget(iconLabel(26), 0, Qt::AlignVCenter);
    view->addLayout(slider);
    view->addSpacing(20);

    m_stateLabel = new QLabel(tr("State:"));
    m_stateCombo = new QComboBox;
    // Connected while m_lightTable is still null; changedViewstate tests for that.
    connect(m_stateCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DialogObjectLightTable::changedViewstate);
    view->addWidget(m_stateLabel);
    view->addWidget(m_stateCombo);
    view->addStretch();
    lines->addLayout(view);
}

// Counts the cells that hold a picture, not the cells themselves, because the strip can contain
// empty ones.
int DialogObjectLightTable::sparePictureCount() const
{
    const QVector<TwObjectImagePtr>& cells = m_spareImages.images();
    return int(std::count_if(cells.begin(), cells.end(), [](const TwObjectImagePtr& cell) { return !cell->isEmpty(); }));
}

// A project of 36 x 1 x 2 is shown as two rows of 36. With 36 x 3 x 2 this is off and
// updateViewState offers the state list instead.
void DialogObjectLightTable::applyStatesAsRows()
{
    m_lightTable->setStatesAsRows(m_project->states() > 1 && m_project->rows() == 1);
}

// Carries the project's dimensions into the spin boxes. Setting them changes nothing in the
// project, as their values are applied only by updateToData.
void DialogObjectLightTable::updateFromData()
{
    if (m_readOnly)
        return;
    m_columns->setValue(m_project->columns());
    m_rows->setValue(m_project->rows());
    m_states->setValue(m_project->states());
    applyStatesAsRows();
    m_lightTable->updateTableSize();
    m_lightTable->refreshTables();
    updateViewState();
}

bool DialogObjectLightTable::updateToData()
{
    if (m_readOnly) {
        updateViewState();
        return true;
    }
    const int columns = m_columns->value();
    const int rows = m_rows->value();
    const int states = m_states->value();
    if (columns == m_project->columns() && rows == m_project->rows() && states == m_project->states())
        return true;
    // The product is formed in 64 bits, since 99999 x 1000 x 1000 does not fit in an int. A grid
    // over the limit fails the first test, so setDimensions is not even called for it.
    if (qint64(columns) * rows * states > TwObjectProject::maximumCells ||
        !m_project->setDimensions(columns, rows, states, 1)) {
        TwPrompt::warning(this, tr("Light Table"),
                          tr("A grid of %1 x %2 x %3 images is too large: a project holds at most %4 images.")
                              .arg(columns)
                              .arg(rows)
                              .arg(states)
                              .arg(TwObjectProject::maximumCells));
        // The boxes go back to the project's numbers, so the next OK finds nothing to apply.
        updateFromData();
        return false;
    }
    applyStatesAsRows();
    updateViewState();
    m_lightTable->updateTableSize();
    m_lightTable->refreshTables();
    return true;
}

// Repeats the steps of updateFromData because that returns early when read-only, where the table
// still has to follow the project.
void DialogObjectLightTable::refreshRowsColumns()
{
    updateFromData();
    applyStatesAsRows();
    updateViewState();
    m_lightTable->updateTableSize();
    m_lightTable->refreshTables();
}

void DialogObjectLightTable::updateViewState()
{
    if (!m_stateCombo)
        return;
    // With one row the states are laid out as rows instead.
    const bool chooseState = m_project->rows() >= 2 && m_project->states() >= 2;
    m_stateCombo->setVisible(chooseState);
    m_stateLabel->setVisible(chooseState);

    // The chosen state survives a refill if it still exists: state 1 stays when four states become
    // two, state 3 falls back to 0.
    const int remembered = m_stateCombo->currentIndex();
    {
        // Clearing and refilling the list would signal index -1 and then 0, and the 0 would switch
        // the table to the first state. The call after this block passes on the final index once.
        const QSignalBlocker blocker(m_stateCombo);
        m_stateCombo->clear();
        for (int state = 0; state < m_project->states(); ++state)
            m_stateCombo->addItem(tr("State %1").arg(state));
        m_stateCombo->setCurrentIndex(remembered >= 0 && remembered < m_stateCombo->count() ? remembered : 0);
    }
    changedViewstate(m_stateCombo->currentIndex());
}

// An empty list reports -1, which is ignored, as is the state already shown.
void DialogObjectLightTable::changedViewstate(int state)
{
    if (m_lightTable && state >= 0 && state != m_lightTable->currentState())
        m_lightTable->setCurrentState(state);
}

void DialogObjectLightTable::addImagesDialog()
{
    if (m_readOnly)
        return;
    const QStringList files =
        TwPrompt::openFileNames(nullptr, tr("Import Images"), m_project->lastImportFolder(), imageFileDialogFilter());
    // A cancelled file dialog gives an empty list.
    if (files.isEmpty())
        return;

    TwProgressDialog progress(this);
    TwProgress* line = progress.currentProgress();
    line->start();
    line->setMaximum(files.size());
    line->setText(tr("Loading thumbnails"));
    TwProgress* perFile = line->subProgress();
    for (const QString& file : files) {
        line->increment();
        // Cancelling ends the loop but keeps the pictures added so far; the tables are still
        // refreshed below.
        if (line->isCancelled())
            break;
        // The first empty cell, else the spare images.
        m_lightTable->addImageFile(file, perFile, -1, true);
    }
    line->finish();
    // The strip may have grown by pictures that found no empty cell, so its size is computed
    // before both tables are redrawn, once for the whole import.
    m_spareTable->updateTableSize();
    m_lightTable->refreshTables();
    m_spareTable->refreshTables();
}

void DialogObjectLightTable::accept()
{
    // Has to be counted before updateToData. If going from 36 to 24 columns moves 12 pictures to
    // the strip, the count rises and the window stays; the next OK finds equal dimensions and an
    // equal count, and closes.
    const int spareBefore = sparePictureCount();
    if (!updateToData())
        return;
    if (sparePictureCount() > spareBefore) {
        // Smaller dimensions pushed pictures out: show them before the window goes.
        if (m_spareTable) {
            m_spareTable->updateTableSize();
            m_spareTable->refreshTables();
        }
        return;
    }
    QSettings settings;
    settings.setValue(QLatin1String(lastPathKey), m_project->lastImportFolder());
    settings.setValue(QLatin1String(imageSizeKey), m_imageSize->value());
    TwDialog::accept();
}

// Receives the keys the focused child did not take. QDialog's own handler, which closes on Escape,
// is deliberately not called.
void DialogObjectLightTable::keyPressEvent(QKeyEvent* event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
    // Any focus outside the strip counts as the grid, so the shortcuts also work from a spin box
    // or button that lets them through.
    const bool spareFocused = m_spareTable && m_spareTable->hasFocus();
    if (control && event->key() == Qt::Key_A) {
        if (spareFocused) {
            m_spareTable->selectAllImages();
        } else {
            m_lightTable->selectAllImages();
            m_lightTable->setFocus();
        }
        return;
    }
    if (control && event->key() == Qt::Key_D) {
        if (spareFocused) {
            m_spareTable->deselectAllImages();
        } else {
            m_lightTable->deselectAllImages();
            m_lightTable->setFocus();
        }
        return;
    }
    // Escape and Return do not close the window.
    event->ignore();
}
