// The hotspot editor of a project: area hotspots painted as masks beside the pictures, point
// hotspots with one position per cell, polygon hotspots with polygons per cell, and a list of all
// of them. Three pages: "Point && Polygon Hotspots", "Area Hotspots" and "Hotspot List".
//
// The project's "hotspots" node is read into the editor's working model once, in the
// constructor, and written back only on OK (hasUnappliedChanges says whether OK would change it), in this order: the area hotspots by ascending index
// (1 to 255; "id" in plain decimal whatever the locale), then the point hotspots, then the polygon
// hotspots, each in list order. Area hotspots are kept with their texts when "Enable" is off; only
// "enabled" says so. Area masks are separate files that the area page writes when the user leaves
// a picture, so they stay written when the editor is cancelled.
//
// Lifetime: a top-level window without parent, deleted on close; the project window that opened
// it closes it before its project goes (ObjectMainWindow::closeHotspotEditor). GUI thread only.
#pragma once

#include "spindora/core/widgets/TwDialog.h"

#include <QByteArray>
#include <QMap>
#include <QSize>
#include <QString>

#include <memory>

class HotspotImageWidget;
class HotspotPainter;
class QButtonGroup;
class QKeyEvent;
class QScrollArea;
class HotspotModel;
class HotspotTableView;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QDialogButtonBox;
class QItemSelection;
class QItemSelectionModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;
class RtvConfigObjectCrop;
class RtvConfigObjectHotspots;
class TwImage;
class TwObjectImageViewer;
class TwObjectProject;
struct PointHotspot;
struct PolyHotspot;

// The texts of one area hotspot; its index (1 to 255) is its id and its value in the masks.
struct AreaHotspotInfo {
    QString title;
    QString url;
    QString target;
};

class DialogObjectHotspot : public TwDialog {
    Q_OBJECT
public:
    // Kinds of the point/polygon page's list items (Qt::UserRole + 1); Qt::UserRole holds the id.
    enum ItemKind { PointKind = 1, PolygonKind = 2 };
    static constexpr int IdRole = 0x0100;       // Qt::UserRole
    static constexpr int KindRole = 0x0100 + 1; // Qt::UserRole + 1

    // mainWindow is not used: the editor is a window of its own.
    DialogObjectHotspot(TwObjectProject* project, QWidget* mainWindow);
    ~DialogObjectHotspot() override;

    // The index an area hotspot's "id" text stands for: a plain decimal number; the digits of the
    // current locale are accepted too, as earlier versions wrote them. 0 when it is no number.
    static int areaIndexFromId(const QString& id);
    // The first "Point%1" / "Poly%1" (number of at least two digits) no record of that kind uses.
    QString nextPointId() const;
    QString nextPolygonId() const;
    // Whether id may be given to the current record of its kind: not empty, and no other record
    // of the same kind holds it.
    bool pointIdAcceptable(const PointHotspot* record, const QString& id) const;
    bool polygonIdAcceptable(const PolyHotspot* record, const QString& id) const;
    // Shows the warning about a refused id.
    void refuseId();
    // Whether OK would change the project: the hotspots as OK would write them differ from those
    // read, or the shown picture's mask was painted since it was last written. What the fields
    // hold is taken into the records first, as leaving a field takes it. The crop OK sets where
    // none was set is no change of the user's.
    bool hasUnappliedChanges();
    // Every list item of kind with oldId shows "<newId> title" and holds newId.
    void relabelListItems(int kind, const QString& oldId, const QString& newId, const QString& title);
    // The list item of a record, or null.
    QListWidgetItem* listItem(int kind, const QString& id) const;

    TwObjectProject* project;
    RtvConfigObjectHotspots* hotspots;
    QMap<int, AreaHotspotInfo> areaHotspots;

    // The point/polygon page.
    HotspotImageWidget* hotspotView = nullptr;
    TwObjectImageViewer* pointViewer = nullptr;
    QListWidget* hotspotList = nullptr;
    QSplitter* pointSplitter = nullptr;
    QToolButton* addPointButton = nullptr;
    QToolButton* addPolyButton = nullptr;
    QToolButton* deletePointPolyButton = nullptr;
    QLabel* showHintsLabel = nullptr;
    QCheckBox* hintColumnsBox = nullptr;
    QCheckBox* hintRowsBox = nullptr;
    QSpinBox* columnSpin = nullptr; // null with one column, as rowSpin and stateSpin
    QSpinBox* rowSpin = nullptr;
    QSpinBox* stateSpin = nullptr;
    QComboBox* pointZoomList = nullptr;
    QLabel* idLabel = nullptr;
    QLabel* skinIdLabel = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* urlLabel = nullptr;
    QLabel* targetLabel = nullptr;
    QLineEdit* idEdit = nullptr;
    QLineEdit* skinIdEdit = nullptr;
    QLineEdit* titleEdit = nullptr;
    QLineEdit* urlEdit = nullptr;
    QLineEdit* targetEdit = nullptr;
    QCheckBox* reuseColumnBox = nullptr; // "Reuse in all columns"
    QCheckBox* reuseRowBox = nullptr;    // "Reuse in all rows"
    QCheckBox* reuseStateBox = nullptr;  // "Reuse for state"
    // Under the picture: how the current hotspot is placed with the mouse (a point hotspot by a
    // double-click, which nothing else shows).
    QLabel* pointHintLabel = nullptr;
    std::unique_ptr<TwImage> pointImage;
    bool cellChanged = false;
    bool reloadBusy = false;
    bool fitZoomPending = false;
    // The size of the first picture the point/polygon page showed while the project had no crop
    // rectangle (empty otherwise): OK initialises the crop to it. Until then the configuration
    // stays untouched, so that Cancel leaves the project as it was.
    QSize unsetCropPictureSize;

    // The "Area Hotspots" page's top row: "Enable" and the mask reuse set (a box exists only when
    // the project has more than one column, row or state).
    QCheckBox* areaEnable = nullptr;
    QLabel* areaReuseLabel = nullptr;
    QCheckBox* areaReuseColumns = nullptr;
    QCheckBox* areaReuseRows = nullptr;
    QCheckBox* areaReuseStates = nullptr;

    // The "Hotspot List" page.
    HotspotTableView* hotspotTable = nullptr;
    HotspotModel* hotspotModel = nullptr;
    QItemSelectionModel* hotspotSelection = nullptr;
    QToolButton* listAddPointButton = nullptr;
    QToolButton* listAddPolyButton = nullptr;
    QToolButton* listDeleteButton = nullptr;

    QTabWidget* tabs = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    QTimer* reloadTimer = nullptr;

    // Area Hotspots page
public:
    // The page's "Hotspot" group; the editor puts it under the "Enable" row, disabled at start.
    // Connects its "Title:", "URL:" and "Target:" fields' editingFinished() and its add button's
    // pressed() to areaHotspotEditingFinished().
    QWidget* createAreaPage();
    // The painting index (0: none) and the "ID:" list that shows the table.
    void setActiveHotspot(int id);
    void updateHotspotCombobox();
    // Picks the largest zoom at which the shown picture fits the page's view, once the view has
    // its size: when it is shown, when it is resized and when another picture is shown, for as
    // long as the user has not chosen a zoom himself (areaZoomAtFit).
    void chooseAreaZoom();
    // Writes the shown mask / stores the fields into the current area hotspot (before OK writes).
    void saveCurrentHotspot();
    void updateHotspotFields();
    // "Enable" was toggled / a reuse box was toggled.
    void areaHotspotEnable();
    void reuseChanged();
    // Deletes area hotspot index from the table and from the masks (the list page asked already).
    void deleteAreaHotspot(int index);
    // The index of the area hotspot chosen in the "ID:" list, 0 when none.
    int currentAreaHotspot() const;
    // Shows the texts of the chosen area hotspot again after they were changed in the list page.
    void showAreaHotspotTexts();

    // Clears index from the shown mask and from every mask file of the project.
    void clearIndexFromMasks(int index);
    // Writes the shown picture's mask when it was painted; false (the user was told) when the
    // write failed.
    bool saveMaskOfShownPicture();

    QWidget* areaGroup = nullptr;
    int currentImageId = -1;
    int currentTool = 0;
    bool updatingHotspotCombobox = false;
    // Set while a picture loads: the progress dialog runs the event loop, and a key or list change
    // arriving then must not start a second load.
    bool loadingAreaPicture = false;
    // The shown cell's picture could not be loaded and a blank stand-in is shown: it takes no
    // painting, so that its mask file (of the real picture's size) is never replaced by one of
    // the stand-in's.
    bool areaPictureIsStandIn = false;
    // The 8-bit mask of the file, kept from picture to picture for writing and reading masks.
    QImage areaIndexedMask;
    HotspotPainter* painter = nullptr;
    QScrollArea* painterScroll = nullptr;
    QComboBox* areaIdList = nullptr;
    QToolButton* areaAddButton = nullptr;
    QToolButton* areaDeleteButton = nullptr;
    QLineEdit* areaTitleEdit = nullptr;
    QLineEdit* areaUrlEdit = nullptr;
    QLineEdit* areaTargetEdit = nullptr;
    QComboBox* areaImageList = nullptr;
    QButtonGroup* areaToolGroup = nullptr;
    QToolButton* areaEraseButton = nullptr;
    QComboBox* areaZoomList = nullptr;
    // The area zoom is the editor's fit (not one the user chose); set while chooseAreaZoom
    // selects it.
    bool areaZoomAtFit = true;
    bool choosingAreaZoom = false;

public slots:
    void setCurrentImage(int id);
    void hotspotPainterKeyPressed(QKeyEvent* event);
    void cbHotspotIdChanged(int i);
    void cbZoomChanged(int i);
    void toolSelected(int id);
    // Adds area hotspot id (0: the next free index) and makes it the painting index; answers the
    // index, or 0 when all 255 indices are in use (the user is told).
    int addHotspot(int id);
    int addHotspot() { return addHotspot(0); }
    void setEraseMode(bool on);
    void deleteAreaHSClicked();

public:
    // (end of the Area Hotspots page)

public:
    // The area reuse set of the boxes: 0x08, plus 0x10 / 0x20 / 0x40 for each of "Columns",
    // "Rows" and "States" that exists and is checked.
    int getReuseFlag() const;

signals:
    void setLabelsEnabled(bool value);
    void hotspotDeleted();

public slots:
    void updateDataToUI() override;
    void updateUIToData() override;
    void accept() override;

    // The list page.
    void addPointHotspot();
    void addPolyHotspot();
    void deleteHotspots();
    void hotspotListSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void areaHotspotEditingFinished();

    // The point/polygon page.
    void addPointHSClicked();
    void addPointHSWithId(QString id);
    void addPolyHSClicked();
    void deletePointPolyHSClicked();
    void showHSContextMenu(QPoint pos);
    void slotCurrentHotspotChanged();
    void slotHSListClicked(QListWidgetItem* current, QListWidgetItem* previous);
    // Takes what an open cell of the list page's table holds into its hotspot, then what the
    // fields hold into the current point or polygon hotspot; an id the rules refuse is put back
    // and the user told. Asked by every way of leaving the current hotspot and of showing,
    // changing or writing the records, not only by a field or cell losing the focus: an add
    // button, its shortcut or a drop takes none from the field or cell typed in.
    void updatePointUIToData();
    void updatePointDataToUI();
    void slotShowPointHsHints();
    void slotColumnChanged(int delta);
    void slotRowChanged(int delta);
    void slotStateChanged(int delta);
    void slotColumnRowStateChanged(int value);
    void slotTimer();
    void slotZoomChanged(int index);
    void slotZoomIn();
    void slotZoomOut();
    void slotZoom100();

    // Shows under the picture how the current hotspot is placed.
    void updatePointHint();
    // Loads the picture of the spin boxes' cell into the point/polygon viewer.
    void loadPointViewImage();
    // Selects the largest zoom at which the picture fits the viewer.
    void fitPointViewZoom();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The area page's view showing or changing size: the fit zoom follows it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* createPointPolyPage();
    QWidget* createListPage();
    QWidget* createAreaTab();
    void resetListModel();
    // Gives the point/polygon page's hotspot list the width of its longest name (within limits),
    // unless the user's splitter position was restored.
    void fitHotspotListWidth();
    bool pointSplitterRestored = false;
    QListWidgetItem* appendListItem(int kind, const QString& id, const QString& title);
    RtvConfigObjectCrop* cropNode() const;
    // Writes the crop rectangle of the whole picture (unsetCropPictureSize) into a crop that is
    // still unset; part of OK.
    void initialiseUnsetCrop();
    void loadAreaHotspots();
    void writeAreaHotspots(RtvConfigObjectHotspots* target) const;
    // The settings and every hotspot into target, in the order the class comment gives.
    void writeHotspots(RtvConfigObjectHotspots* target) const;
    // A digest of the hotspots node writeHotspots makes of the records now, and the one of the
    // records as read: compared by what OK writes, a file's own order or spelling of the same
    // hotspots is no change.
    QByteArray hotspotsDigest() const;
    QByteArray m_hotspotsAsRead;
};
