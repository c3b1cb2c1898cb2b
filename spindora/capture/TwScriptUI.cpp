/*
 * Creates the wrappers a script asks for and lays out their widgets. The public add methods all
 * end in add(), which stores the wrapper in m_widgets and returns its script object. setEnabled()
 * and placeWidgets() later walk the same list and must allow for its null entries, the line
 * breaks.
 */
#include "spindora/capture/TwScriptUI.h"

#include "spindora/capture/TwScriptWidgets.h"
#include "spindora/capture/TwTurntableScripts.h"
#include "spindora/capture/io/CaptureLogging.h"

#include <QGridLayout>
#include <QScriptEngine>
#include <QWidget>

#include <algorithm>

TwScriptUI::TwScriptUI(QScriptEngine* engine, QObject* parent) : QObject(parent), m_engine(engine) {}

TwScriptUI::~TwScriptUI()
{
    qDeleteAll(m_widgets);
}

QScriptValue TwScriptUI::add(TwScriptWidget* wrapper)
{
    // Stored before the engine is looked up, so a wrapper that gets no script object is still
    // placed and deleted with the panel.
    m_widgets.append(wrapper);
    // m_engine turns null when its engine is deleted; engine() then gives one only during a call
    // from a script.
    QScriptEngine* scriptEngine = m_engine ? m_engine.data() : engine();
    if (!scriptEngine) {
        qCWarning(lcCapture) << "Script panel: a widget was added without a script engine";
        return QScriptValue();
    }
    // QtOwnership keeps the script's garbage collector from deleting a wrapper that the destructor
    // deletes.
    const QScriptValue self = scriptEngine->newQObject(wrapper, QScriptEngine::QtOwnership);
    wrapper->setSelf(self);
    return self;
}

QScriptValue TwScriptUI::addLabel(const QString& text)
{
    return add(new TwScriptLabel(translatedScriptText(text)));
}

QScriptValue TwScriptUI::addButton(const QString& text)
{
    return add(new TwScriptButton(translatedScriptText(text)));
}

QScriptValue TwScriptUI::addCheckbox(const QString& text)
{
    return add(new TwScriptCheckBox(translatedScriptText(text)));
}

QScriptValue TwScriptUI::addCombobox()
{
    return add(new TwScriptComboBox);
}

QScriptValue TwScriptUI::addComboBox()
{
    return addCombobox();
}

QScriptValue TwScriptUI::addPortCombobox()
{
    return add(new TwScriptPortComboBox);
}

QScriptValue TwScriptUI::addPortComboBox()
{
    return addPortCombobox();
}

QScriptValue TwScriptUI::addSpinbox(int vMin, int vMax)
{
    return add(new TwScriptSpinBox(vMin, vMax));
}

QScriptValue TwScriptUI::addSpinBox(int vMin, int vMax)
{
    return addSpinbox(vMin, vMax);
}

QScriptValue TwScriptUI::addDoubleSpinBox(double vMin, double vMax, int precision)
{
    return add(new TwScriptDoubleSpinBox(vMin, vMax, precision));
}

QScriptValue TwScriptUI::addDoubleSpinbox(double vMin, double vMax, int precision)
{
    return addDoubleSpinBox(vMin, vMax, precision);
}

void TwScriptUI::addNewLine()
{
    m_widgets.append(nullptr);
}

void TwScriptUI::setEnabled(bool v)
{
    for (TwScriptWidget* wrapper : qAsConst(m_widgets)) {
        if (wrapper)
            wrapper->setEnabled(v);
    }
}

// A label, a button, a line break and a spin box land at (0,1), (0,2) and (1,1); widest is 2, so
// column 4 takes the spare width. A wrapper without a widget ends the line as a null entry does.
void TwScriptUI::placeWidgets(QGridLayout* layout)
{
    if (!layout)
        return;
    int row = 0;
    int column = 0;
    int widest = 0;
    for (TwScriptWidget* wrapper : qAsConst(m_widgets)) {
        QWidget* widget = wrapper ? wrapper->widget() : nullptr;
        if (!widget) {
            ++row;
            column = 0;
        } else {
            ++column;
            layout->addWidget(widget, row, column, Qt::AlignLeft);
        }
        widest = std::max(widest, column);
    }
    layout->setColumnStretch(widest + 2, 1);
}
