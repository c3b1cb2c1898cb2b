// The widgets a turntable script puts into its panels (TwScriptUI), each behind a small wrapper
// that the script sees: properties it reads and writes, handler properties that take script
// functions (TwScriptHandler: two names, one handler; assigning replaces), and `self`, the
// wrapper's own script object, which handlers receive as `this`.
//
// A wrapper owns its widget and deletes it; the widget gets its parent when it is placed into a
// layout, and when that parent goes first the wrapper is left without widget: then the state
// properties read false and setting them does nothing. Wrappers and their script objects belong
// to the program (the panel), not to the script engine. GUI thread only.
#pragma once

#include "spindora/capture/io/TwScriptHandler.h"

#include <QObject>
#include <QPointer>
#include <QScriptValue>
#include <QScriptable>
#include <QVariant>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;
struct TwSerialPortEntry;
class TwSerialPortWatcher;

class TwScriptWidget : public QObject, protected QScriptable {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(bool visible READ isVisible WRITE setVisible)

public:
    ~TwScriptWidget() override;

    QScriptValue self() const { return m_self; }
    void setSelf(const QScriptValue& self) { m_self = self; }

public slots:
    // The wrapped widget; null once it was deleted with its window.
    virtual QWidget* widget() const;
    virtual bool isEnabled() const;
    virtual void setEnabled(bool enabled);
    virtual bool isVisible() const;
    virtual void setVisible(bool visible);

protected:
    // Takes the widget over.
    explicit TwScriptWidget(QWidget* widget);

    QScriptValue m_self;

private:
    QPointer<QWidget> m_widget;
};

class TwScriptLabel : public TwScriptWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    explicit TwScriptLabel(const QString& text = QString());
    QLabel* label() const;
    QString text() const;
    void setText(const QString& text);
};

class TwScriptButton : public TwScriptWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(bool checkable READ isCheckable WRITE setCheckable)
    Q_PROPERTY(bool checked READ isChecked WRITE setChecked)
    Q_PROPERTY(bool down READ isDown WRITE setDown)
    Q_PROPERTY(QScriptValue onclick READ onClick WRITE setOnClick)
    Q_PROPERTY(QScriptValue onClick READ onClick WRITE setOnClick)
    Q_PROPERTY(QScriptValue onmousedown READ onMouseDown WRITE setOnMouseDown)
    Q_PROPERTY(QScriptValue onMouseDown READ onMouseDown WRITE setOnMouseDown)
    Q_PROPERTY(QScriptValue onmouseup READ onMouseUp WRITE setOnMouseUp)
    Q_PROPERTY(QScriptValue onMouseUp READ onMouseUp WRITE setOnMouseUp)

public:
    explicit TwScriptButton(const QString& text = QString());
    QPushButton* button() const;
    QString text() const;
    void setText(const QString& text);
    bool isCheckable() const;
    void setCheckable(bool checkable);
    bool isChecked() const;
    void setChecked(bool checked);
    bool isDown() const;
    void setDown(bool down);
    QScriptValue onClick() const { return m_onclick.function(); }
    void setOnClick(const QScriptValue& function) { m_onclick.assign(m_self, function); }
    QScriptValue onMouseDown() const { return m_onmousedown.function(); }
    void setOnMouseDown(const QScriptValue& function) { m_onmousedown.assign(m_self, function); }
    QScriptValue onMouseUp() const { return m_onmouseup.function(); }
    void setOnMouseUp(const QScriptValue& function) { m_onmouseup.assign(m_self, function); }

signals:
    void clicked();

public slots:
    void doClick();

private:
    TwScriptHandler m_onclick;
    TwScriptHandler m_onmousedown;
    TwScriptHandler m_onmouseup;
};

class TwScriptCheckBox : public TwScriptWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QScriptValue checked READ checked WRITE setChecked)
    Q_PROPERTY(QScriptValue onchange READ onChange WRITE setOnChange)
    Q_PROPERTY(QScriptValue onChange READ onChange WRITE setOnChange)

public:
    explicit TwScriptCheckBox(const QString& text = QString());
    QCheckBox* checkBox() const;
    QString text() const;
    void setText(const QString& text);
    QScriptValue checked() const;
    // The value's boolean conversion.
    void setChecked(const QScriptValue& value);
    QScriptValue onChange() const { return m_onchange.function(); }
    void setOnChange(const QScriptValue& function) { m_onchange.assign(m_self, function); }

signals:
    void changed();

public slots:
    void doChange();

private:
    TwScriptHandler m_onchange;
};

class TwScriptComboBox : public TwScriptWidget {
    Q_OBJECT
    Q_PROPERTY(QVariant currentvalue READ currentValue WRITE setCurrentValue)
    Q_PROPERTY(QVariant currentValue READ currentValue WRITE setCurrentValue)
    Q_PROPERTY(QScriptValue onchange READ onChange WRITE setOnChange)
    Q_PROPERTY(QScriptValue onChange READ onChange WRITE setOnChange)

public:
    TwScriptComboBox();
    QComboBox* comboBox() const;
    QScriptValue onChange() const { return m_onchange.function(); }
    void setOnChange(const QScriptValue& function) { m_onchange.assign(m_self, function); }

signals:
    void changed();

public slots:
    // Appends an item with the text translated in "TurntableScript" and the value as its data.
    virtual void addItem(const QString& text, const QVariant& value);
    // The data of the current item; invalid when none is current.
    QVariant currentValue() const;
    // Selects the last item whose data equals value; nothing changes when none does.
    void setCurrentValue(const QVariant& value);
    int currentIndex() const;
    int count() const;
    void setCurrentIndex(int value);

private:
    TwScriptHandler m_onchange;
};

// Lists the serial ports (TwSerialPortList) with their port names as data, and lists them again
// whenever a port arrives or leaves, keeping the chosen port while it exists.
class TwScriptPortComboBox : public TwScriptComboBox {
    Q_OBJECT

public:
    TwScriptPortComboBox();
    ~TwScriptPortComboBox() override;

    // The box filled with these ports: each listed with its display name, all of them with their
    // port names in brackets when two would show the same text.
    void fillPortList(const QList<TwSerialPortEntry>& ports);

public slots:
    // The list is the system's: items from scripts are not taken.
    void addItem(const QString& text, const QVariant& value) override;
    void updatePortList();

private:
    TwSerialPortWatcher* m_watcher;
};

class TwScriptSpinBox : public TwScriptWidget {
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value WRITE setValue)
    Q_PROPERTY(QScriptValue suffix READ suffix WRITE setSuffix)
    Q_PROPERTY(QScriptValue onchange READ onChange WRITE setOnChange)
    Q_PROPERTY(QScriptValue onChange READ onChange WRITE setOnChange)

public:
    TwScriptSpinBox(int minimum, int maximum);
    QSpinBox* spinBox() const;
    QScriptValue suffix() const;
    void setSuffix(const QScriptValue& suffix);
    QScriptValue onChange() const { return m_onchange.function(); }
    void setOnChange(const QScriptValue& function) { m_onchange.assign(m_self, function); }

signals:
    void changed();

public slots:
    QVariant value() const;
    // Clamped to the range.
    void setValue(const QVariant& value);

private:
    TwScriptHandler m_onchange;
};

class TwScriptDoubleSpinBox : public TwScriptWidget {
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value WRITE setValue)
    Q_PROPERTY(QScriptValue suffix READ suffix WRITE setSuffix)
    Q_PROPERTY(QScriptValue onchange READ onChange WRITE setOnChange)
    Q_PROPERTY(QScriptValue onChange READ onChange WRITE setOnChange)

public:
    TwScriptDoubleSpinBox(double minimum, double maximum, int decimals);
    QDoubleSpinBox* spinBox() const;
    QScriptValue suffix() const;
    void setSuffix(const QScriptValue& suffix);
    QScriptValue onChange() const { return m_onchange.function(); }
    void setOnChange(const QScriptValue& function) { m_onchange.assign(m_self, function); }

signals:
    void changed();

public slots:
    QVariant value() const;
    // Clamped to the range.
    void setValue(const QVariant& value);

private:
    TwScriptHandler m_onchange;
};
