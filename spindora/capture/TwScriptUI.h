// A panel a turntable script builds: the global `setup` or `control` of the script. The script
// adds widgets in reading order and breaks lines with addNewLine; each add returns the new
// wrapper's script object (TwScriptWidgets.h). After the script ran, the host places the widgets
// into a grid layout of the capture window with placeWidgets.
//
// The panel owns its wrappers (and through them the widgets) and deletes them with itself. The
// wrappers' script objects belong to the panel's engine, which must outlive the panel's use by
// scripts; the panel itself never deletes the engine. GUI thread only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QScriptValue>
#include <QScriptable>

class QGridLayout;
class QScriptEngine;
class TwScriptWidget;

class TwScriptUI : public QObject, protected QScriptable {
    Q_OBJECT

public:
    // The wrappers' script objects are made in engine; with none, in the engine of the script
    // that calls the add method.
    explicit TwScriptUI(QScriptEngine* engine, QObject* parent = nullptr);
    ~TwScriptUI() override;

    // The wrappers in the order they were added; a null entry is a line break.
    const QList<TwScriptWidget*>& widgets() const { return m_widgets; }

    // Puts the widgets into the layout from column 1 on, one grid row per line, aligned left, and
    // stretches the column after the widest line's last, so the widgets stay packed to the left.
    void placeWidgets(QGridLayout* layout);

signals:
    // Declared for scripts written for a browser panel; never emitted.
    void htmlGuiUpdate(const QByteArray& json);

public slots:
    QScriptValue addLabel(const QString& text);
    QScriptValue addButton(const QString& text);
    QScriptValue addCheckbox(const QString& text);
    QScriptValue addCombobox();
    QScriptValue addComboBox();
    QScriptValue addPortCombobox();
    QScriptValue addPortComboBox();
    QScriptValue addSpinbox(int vMin, int vMax);
    QScriptValue addSpinBox(int vMin, int vMax);
    QScriptValue addDoubleSpinBox(double vMin, double vMax, int precision = 1);
    QScriptValue addDoubleSpinbox(double vMin, double vMax, int precision = 1);
    void addNewLine();
    // Enables or disables every widget of the panel.
    void setEnabled(bool v);

private:
    QScriptValue add(TwScriptWidget* wrapper);

    QPointer<QScriptEngine> m_engine;
    QList<TwScriptWidget*> m_widgets;
};
