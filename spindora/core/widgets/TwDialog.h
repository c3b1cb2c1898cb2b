// The base of Spindora's editing windows. It remembers the window's geometry per window name in
// the application's settings store, binds widgets to properties of configuration objects by
// property name (one call fills every widget, another writes every widget back), and builds
// labelled form rows on a grid layout, binding each new widget in the same call.
//
// Settings keys, under the window name n given to loadSettings:
// - n + "/geometry": QWidget::saveGeometry; written when the dialog finishes or closes, read first;
// - n + "/pos" and n + "/size" (default 500 x 300): read only when no geometry could be restored,
//   never written.
// A stored geometry that no longer fits the screen is not restored; the window then opens at the
// size its content asks for, as it does the first time.
//
// GUI thread only.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class TwColorButton;
class TwFileLineEdit;

// One widget bound to one property. widget is a widget or a QButtonGroup; property is the name
// exactly as the configuration object declares it ("levelTileSize"). Both pointers are guarded:
// a binding whose widget or configuration object was destroyed (a rebuilt form, a reloaded
// project) is skipped instead of being followed.
struct TwPropertyBinding {
    QPointer<QObject> widget;
    QPointer<QObject> config;
    QByteArray property;
};

class TwDialog : public QDialog {
    Q_OBJECT
public:
    explicit TwDialog(QWidget* parent = nullptr);
    ~TwDialog() override;

    // Appends a binding; the dialog owns it until it is destroyed.
    TwPropertyBinding* addBinding(QObject* widget, QObject* config, const QByteArray& property);
    // The bindings in the order they were added.
    std::vector<TwPropertyBinding*> bindings() const;

    // A label with text at (row, 0), remembered as currentRowLabel; none for an empty text.
    void addRowLabel(const QString& text, QGridLayout* layout, int row);

    // Row builders: each appends one row at the layout's current row count. All but addTextRow
    // bind the widget they make (the slider row binds its spin box). config may be null: the
    // row is built and its binding is skipped by the update calls.
    QLabel* addTextRow(QGridLayout* layout, const QString& text);
    void addWidgetRow(QGridLayout* layout, const QString& label, QWidget* widget, QObject* config,
                      const QByteArray& property);
    void addWidgetRowLeftAligned(QGridLayout* layout, const QString& label, QWidget* widget, QObject* config,
                                 const QByteArray& property);
    QCheckBox* addCheckBoxRow(QGridLayout* layout, const QString& label, const QString& text, QObject* config,
                              const QByteArray& property);
    QCheckBox* addWideCheckBoxRow(QGridLayout* layout, const QString& text, QObject* config,
                                  const QByteArray& property);
    // A spin box, the text lowText (or "low"), a slider kept in step with the spin box, highText
    // (or "high"). The slider's page step is maximum / 10.
    QSpinBox* addSliderRow(QGridLayout* layout, const QString& label, int minimum, int maximum, QObject* config,
                           const QByteArray& property, const QString& lowText = QString(),
                           const QString& highText = QString());
    QSpinBox* addSpinBoxRow(QGridLayout* layout, const QString& label, int minimum, int maximum, QObject* config,
                            const QByteArray& property, const QString& suffix = QString());
    QDoubleSpinBox* addDoubleSpinBoxRow(QGridLayout* layout, const QString& label, double minimum, double maximum,
                                        QObject* config, const QByteArray& property, int decimals = 2,
                                        const QString& suffix = QString());
    // Spans rowSpan x columnSpan.
    QLineEdit* addLineEditRow(QGridLayout* layout, const QString& label, QObject* config, const QByteArray& property);
    // The file field and its "Open..." button, spanning rowSpan x columnSpan. openExisting: the
    // dialog opens an existing file (true) or asks for a file name to save (false).
    TwFileLineEdit* addFileRow(QGridLayout* layout, const QString& label, QObject* config, const QByteArray& property,
                               const QString& caption, const QString& filter, const QString& basePath,
                               bool openExisting = true);
    TwFileLineEdit* addDirectoryRow(QGridLayout* layout, const QString& label, QObject* config,
                                    const QByteArray& property, const QString& caption,
                                    const QString& basePath = QString());
    QDateEdit* addDateRow(QGridLayout* layout, const QString& label, QObject* config, const QByteArray& property);
    // An empty combo box; the caller adds the items, each with its stored value as user-role data
    // (or, for an editable box, the texts).
    QComboBox* addComboBoxRow(QGridLayout* layout, const QString& label, QObject* config, const QByteArray& property);
    TwColorButton* addColorButtonRow(QGridLayout* layout, const QString& label, QObject* config,
                                     const QByteArray& property);

    // Where a window of size and position (pos) goes on a desktop of that size when its geometry
    // comes from the older "/pos" and "/size" keys: the size is cut down to the desktop, and a
    // window that would reach past the right or bottom edge is moved back onto it.
    static void fitToDesktop(QSize& size, QPoint& pos, const QSize& desktop);

    // Copies value into widget by the rule for the widget's kind; false when the kind is not one
    // the dialog binds.
    static bool setWidgetValue(QObject* widget, const QVariant& value);
    // The value a bound widget holds, or an invalid value when there is none to write (a kind
    // the dialog does not bind, a button group without a checked button).
    static QVariant widgetValue(QObject* widget);

    // Row span and column span given to the line-edit, file and directory rows. A subclass raises
    // columnSpan before adding a row that is to stretch over more grid columns and sets it back
    // to 1 afterwards.
    int rowSpan = 1;
    int columnSpan = 1;

    // The first showing opens the window at the size its content asks for, within the screen
    // (see TwWindowFit), unless loadSettings restored a stored geometry and the window, frame
    // and all, still fits the screen with it.
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Widgets to configuration, for every binding (updateUIToData). With onlyChanged, a value is
    // written only where it differs from what the configuration holds; a stored value the widget
    // cannot show (a number past the box's range, an entry the list lacks) differs.
    void writeBindings(bool onlyChanged);

public slots:
    // Opens the text as a URL with the desktop's default handler.
    void linkActivated(const QString& link);
    // Remembers the window name and restores the geometry stored under it. With Shift held the
    // window keeps the geometry its constructor gave it.
    void loadSettings(const QString& dialogNameSettings);
    // Stores the geometry under the remembered name; nothing when no name was given.
    void saveSettings();
    // Configuration to widgets, for every binding. A subclass copies what no binding covers and
    // calls the base.
    virtual void updateDataToUI();
    // Widgets to configuration, for every binding. A value the property cannot take is not
    // written.
    virtual void updateUIToData();

public:
    // True while one of the two update calls runs; either returns at once while it is set, so
    // that widget signals raised by one direction cannot start the other.
    bool updating = false;
    // The window name under which the geometry is stored.
    QString settingsName;
    // The parts of the row added last, for a subclass that adjusts it: its label (null when it
    // had none), the suffix label of the last spin-box row with a suffix, and the horizontal
    // layout of the last row built inside one.
    QLabel* currentRowLabel = nullptr;
    QLabel* currentSuffixLabel = nullptr;
    QHBoxLayout* currentRowLayout = nullptr;

private:
    // A horizontal layout of widget and a stretch at (row, 1); it becomes currentRowLayout.
    QHBoxLayout* addLeftAligned(QGridLayout* layout, int row, QWidget* widget);
    TwFileLineEdit* addFileField(QGridLayout* layout, const QString& label, QObject* config,
                                 const QByteArray& property, const QString& caption, const QString& basePath);

    std::vector<std::unique_ptr<TwPropertyBinding>> m_bindings;
    bool m_geometryRestored = false;
    bool m_fitted = false;
};
