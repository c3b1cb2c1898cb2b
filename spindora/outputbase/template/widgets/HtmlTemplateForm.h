// The script object "form" of a template's form script: a settings form of labelled rows in a
// two-column grid, and the output formats the template offers. The output settings dialog shows
// the form, keeps its values (formValues, setFormValues) across a change of template and stores
// them with the page, from where the page's script reads them as formvalue.
//
// Threads: the form script runs on the script host's worker (TwScriptHost.h) while the caller
// waits, so the script's calls only note the rows; the widgets are built afterwards on the
// caller's thread (create does both). The form and its widgets then live on that thread.
#pragma once

#include <QCoreApplication>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <QWidget>

class HtmlTemplate;
class QGridLayout;
class QLineEdit;
class TwProject;

class HtmlTemplateForm : public QObject {
    Q_OBJECT

public:
    // An output format the template offers: the text shown and the file extension.
    using OutputFormat = QPair<QString, QString>;

    // The form with its own container widget and grid layout; the rows go into layout instead
    // when one is given (it must outlive the form).
    explicit HtmlTemplateForm(TwProject* project, QGridLayout* layout = nullptr);
    ~HtmlTemplateForm() override;

    // Runs the template's form script and builds the form; the caller owns it. The row after the
    // last one gets the stretch, also when the script fails; then the TwException of
    // HtmlTemplate::runForm is passed on and no form is left.
    static HtmlTemplateForm* create(HtmlTemplate& outputTemplate, QGridLayout* layout, TwProject* project,
                                    QObject* config, QObject* outputItem);

    // Builds the widgets of the rows the script noted, then gives the row after them the stretch.
    void build();

    QWidget* widget() const { return m_container; }
    QGridLayout* layout() const { return m_layout; }
    const QVector<OutputFormat>& outputFormats() const { return m_outputFormats; }
    // The input widget of a field, null when there is none (for tests and the dialog).
    QWidget* input(const QString& id) const { return m_inputs.value(id); }

    // One value per input, keyed by field id: check box bool, spin box int, combo box the current
    // item's data (empty text without one), line edits their text, colour buttons the colour.
    QVariantMap formValues() const;
    // Sets the inputs from the values of their ids; other keys are ignored.
    void setFormValues(const QVariantMap& values);

    Q_INVOKABLE void addLineEdit(const QString& id, const QString& label, int len = 0,
                                 const QString& def = QString());
    Q_INVOKABLE void addCheckBox(const QString& id, const QString& label, bool def = false);
    Q_INVOKABLE void addSpinBox(const QString& id, const QString& label, int def = 0, int minRange = 0,
                                int maxRange = 100);
    Q_INVOKABLE void addComboBox(const QString& id, const QString& label, const QVariantMap& items,
                                 const QString& def = QString());
    Q_INVOKABLE void addColorButton(const QString& id, const QString& label, const QString& def = QString());
    Q_INVOKABLE void addFileNameInput(const QString& id, const QString& label, const QString& text,
                                      const QString& filter, const QString& def = QString());
    Q_INVOKABLE void addLine();
    Q_INVOKABLE void addText(const QString& label);
    Q_INVOKABLE void addOutputFormat(const QString& text, const QString& ext);

    // Private, so that a form script cannot call them (slots are open to scripts).
private slots:
    // Opens a link of a label with the desktop's handler.
    void linkActivated(const QString& link);
    // The "Open..." button of a file-name input: a file chosen there goes into its line edit,
    // relative to the project.
    void openFileNameInput();

private:
    enum class Kind { LineEdit, CheckBox, SpinBox, ComboBox, ColorButton, FileNameInput, Line, Text };
    // One row as the script asked for it.
    struct Row {
        Row(Kind k, const QString& i, const QString& l, const QVariant& d)
            : kind(k)
            , id(i)
            , label(l)
            , def(d)
        {
        }
        Kind kind;
        QString id;
        QString label;
        QVariant def;
        int len = 0;
        int minRange = 0;
        int maxRange = 100;
        QVariantMap items;
        QString caption;
        QString filter;
    };
    struct FileNameInput {
        QString caption;
        QString filter;
        QPointer<QLineEdit> lineEdit;
    };

    void buildRow(const Row& row);
    void addLabel(const QString& label);

    TwProject* m_project;
    QWidget* m_container;
    QGridLayout* m_layout;
    QVector<Row> m_rows;
    QMap<QString, QPointer<QWidget>> m_inputs;
    QMap<QObject*, FileNameInput> m_fileInputs;
    QVector<OutputFormat> m_outputFormats;
    int m_row = 0;
    bool m_built = false;
};
