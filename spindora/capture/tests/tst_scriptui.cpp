// The script panels offscreen: what the add methods build, where placeWidgets puts it, handlers
// fired by real clicks, the widgets' script properties, translation of the scripts' texts and the
// port combo box.
#include "CaptureTestSupport.h"

#include "spindora/capture/TwScriptUI.h"
#include "spindora/capture/TwScriptWidgets.h"
#include "spindora/capture/io/TwSerialPortList.h"

#include "platform/portmap.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScriptEngine>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTranslator>
#include <QWidget>

#include <memory>

namespace {

// Carries one German text of the scripts' context, as a translation file would.
class ScriptTranslator : public QTranslator {
public:
    // A null QString means no translation here, so Qt goes on to the next translator and finally
    // returns the source text itself. The context is compared as well, so the same word in another
    // context stays untouched.
    QString translate(const char* context, const char* sourceText, const char* = nullptr, int = -1) const override
    {
        if (qstrcmp(context, "TurntableScript") == 0 && qstrcmp(sourceText, "Connect") == 0)
            return QStringLiteral("Verbinden");
        if (qstrcmp(context, "TurntableScript") == 0 && qstrcmp(sourceText, "fast") == 0)
            return QStringLiteral("schnell");
        return QString();
    }
    // The base class counts a translator with no loaded file as empty, and installTranslator()
    // returns false for such a one.
    bool isEmpty() const override { return false; }
};

// A panel with its engine, the panel as the script global `setup`.
struct Panel {
    // Members are built in this order and destroyed in reverse: the engine must exist before `ui`
    // takes its address, and outlives it at the end.
    QScriptEngine engine;
    TwScriptUI ui{&engine};
    QStringList exceptions;

    Panel()
    {
        // newQObject() with its default ownership leaves the object to C++, so garbage collection
        // in the engine doesn't delete this member.
        engine.globalObject().setProperty("setup", engine.newQObject(&ui));
        QObject::connect(&engine, &QScriptEngine::signalHandlerException,
                         [this](const QScriptValue& exception) { exceptions.append(exception.toString()); });
    }

    QScriptValue eval(const QString& code) { return evaluateScript(engine, code); }

    // The index counts entries of widgets(), line breaks included, and must not name a break,
    // whose entry is null. After addLabel, addNewLine and addButton the button has index 2. The
    // result is null if the widget is of another type or already gone.
    template <typename Widget>
    Widget* widget(int index) const
    {
        return qobject_cast<Widget*>(ui.widgets().at(index)->widget());
    }
};

}  // namespace

// Each slot creates its own Panel, builds widgets by script and checks the Qt widgets behind the
// wrappers, or goes the other way and operates the widgets to see what the script handlers
// recorded. The handlers run synchronously inside the click or the assignment, so results can be
// read straight after it without waiting. Entries in widgets() keep the order of the add calls,
// and the tests find their widgets by that index.
class TestScriptUI : public QObject {
    Q_OBJECT

private slots:
    void placeWidgetsPacksLinesToTheLeft()
    {
        Panel panel;
        panel.eval("setup.addLabel('Port'); setup.addCombobox(); setup.addButton('Connect'); setup.addNewLine();"
                   "setup.addLabel('Speed'); setup.addDoubleSpinBox(0.1, 125);");
        QWidget window;
        auto* layout = new QGridLayout(&window);
        panel.ui.placeWidgets(layout);
        const QList<TwScriptWidget*>& widgets = panel.ui.widgets();
        QCOMPARE(widgets.size(), 6);
        QVERIFY(widgets[3] == nullptr);
        // Entry 3 is the line break and takes no cell, so the label after it, entry 4, starts row
        // 1. Widgets begin at column 1: the three of the first line sit in columns 1 to 3, the two
        // of the second in 1 and 2.
        const struct {
            int entry, row, column;
        } places[] = {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {4, 1, 1}, {5, 1, 2}};
        for (const auto& place : places) {
            QLayoutItem* item = layout->itemAtPosition(place.row, place.column);
            QVERIFY2(item, qPrintable(QStringLiteral("nothing at %1, %2").arg(place.row).arg(place.column)));
            QCOMPARE(item->widget(), widgets[place.entry]->widget());
            QCOMPARE(item->alignment(), Qt::AlignLeft);
        }
        QVERIFY(!layout->itemAtPosition(0, 0));
        QVERIFY(!layout->itemAtPosition(1, 0));
        QCOMPARE(layout->count(), 5);
        // The stretch sits two columns past the end of the longest line: three widgets end at
        // column 3, so column 5 takes the spare width and holds the others to the left. With two
        // widgets, as in the next test, it is column 4.
        for (int column = 0; column < layout->columnCount(); ++column)
            QCOMPARE(layout->columnStretch(column), column == 5 ? 1 : 0);
        QCOMPARE(widgets[0]->widget()->parent(), &window);
    }

    void twoLineBreaksLeaveAnEmptyRow()
    {
        Panel panel;
        // Each break moves one row down, also when the current line is empty: 'a' is in row 0, the
        // second break skips row 1, and 'b' and 'c' land in row 2.
        panel.eval("setup.addLabel('a'); setup.addNewLine(); setup.addNewLine(); setup.addLabel('b'); setup.addButton('c');");
        QWidget window;
        auto* layout = new QGridLayout(&window);
        panel.ui.placeWidgets(layout);
        QCOMPARE(layout->itemAtPosition(0, 1)->widget(), panel.ui.widgets()[0]->widget());
        QCOMPARE(layout->itemAtPosition(2, 1)->widget(), panel.ui.widgets()[3]->widget());
        QCOMPARE(layout->itemAtPosition(2, 2)->widget(), panel.ui.widgets()[4]->widget());
        for (int column = 0; column < layout->columnCount(); ++column)
            QVERIFY(!layout->itemAtPosition(1, column));
        QCOMPARE(layout->columnStretch(4), 1);
    }

    void addMethodsBuildTheirWidgets()
    {
        Panel panel;
        panel.eval("var l = setup.addLabel('Label'), b = setup.addButton('Button'), c = setup.addCheckbox('Box'),"
                   "    cb = setup.addComboBox(), sb = setup.addSpinbox(-5, 50), sb2 = setup.addSpinBox(0, 9),"
                   "    d = setup.addDoubleSpinBox(0.1, 125), d2 = setup.addDoubleSpinbox(-1, 1, 3), cb2 = setup.addCombobox();");
        QCOMPARE(panel.ui.widgets().size(), 9);
        QCOMPARE(panel.widget<QLabel>(0)->text(), QStringLiteral("Label"));
        QCOMPARE(panel.widget<QPushButton>(1)->text(), QStringLiteral("Button"));
        QCOMPARE(panel.widget<QCheckBox>(2)->text(), QStringLiteral("Box"));
        QVERIFY(panel.widget<QComboBox>(3));
        QCOMPARE(panel.widget<QSpinBox>(4)->minimum(), -5);
        QCOMPARE(panel.widget<QSpinBox>(4)->maximum(), 50);
        QCOMPARE(panel.widget<QSpinBox>(5)->maximum(), 9);
        // Two arguments give one decimal place, not the two that QDoubleSpinBox starts with; the
        // third argument of d2 sets three.
        QCOMPARE(panel.widget<QDoubleSpinBox>(6)->decimals(), 1);
        QCOMPARE(panel.widget<QDoubleSpinBox>(6)->minimum(), 0.1);
        QCOMPARE(panel.widget<QDoubleSpinBox>(6)->maximum(), 125.0);
        QCOMPARE(panel.widget<QDoubleSpinBox>(7)->decimals(), 3);
        QVERIFY(panel.widget<QComboBox>(8));
        for (TwScriptWidget* wrapper : panel.ui.widgets())
            QVERIFY(!wrapper->widget()->parent());
        // self() serves C++ only: the script sees no such member, yet it yields the very object
        // the add method returned.
        QVERIFY(panel.eval("b.self === undefined && l.text == 'Label'").toBool());
        QVERIFY(panel.ui.widgets()[1]->self().strictlyEquals(panel.eval("b")));
    }

    void buttonHandlersFireOnClicks()
    {
        Panel panel;
        panel.eval("var b = setup.addButton('Go'), log = [], me = false;"
                   "b.onclick = function() { log.push('click'); me = (this === b); };"
                   "b.onMouseDown = function() { log.push('down'); };"
                   "b.onmouseup = function() { log.push('up'); };");
        QVERIFY(panel.eval("b.onClick === b.onclick && b.onmousedown === b.onMouseDown && b.onMouseUp === b.onmouseup").toBool());
        auto* button = panel.widget<QPushButton>(0);
        QSignalSpy clicked(panel.ui.widgets()[0], SIGNAL(clicked()));
        button->show();
        // The click sends press and release, and QPushButton emits pressed, released and clicked
        // in that order, which fixes the sequence in `log`.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(panel.eval("log.join(',')").toString(), QStringLiteral("down,up,click"));
        QVERIFY(panel.eval("me").toBool());
        QCOMPARE(clicked.count(), 1);

        // Assigning through the other name replaces; a value that is no function only removes.
        panel.eval("log = []; b.onClick = function() { log.push('second'); }; b.onmousedown = null;");
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(panel.eval("log.join(',')").toString(), QStringLiteral("up,second"));
        QVERIFY(panel.eval("b.onmousedown === null").toBool());
    }

    void buttonStates()
    {
        Panel panel;
        // checkable must come first, since a button that isn't checkable ignores being checked.
        panel.eval("var b = setup.addButton('Toggle'); b.checkable = true; b.checked = true;");
        auto* button = panel.widget<QPushButton>(0);
        QVERIFY(button->isCheckable());
        QVERIFY(button->isChecked());
        QVERIFY(panel.eval("b.checked && b.checkable && !b.down").toBool());
        panel.eval("b.down = true; b.text = 'Other'");
        QVERIFY(button->isDown());
        QCOMPARE(button->text(), QStringLiteral("Other"));
    }

    void checkBoxChange()
    {
        Panel panel;
        // The handler gets the Qt::CheckState number, not a boolean: the click gives 2 for
        // checked, assigning 0 gives 0, and 'yes' converts to true and gives 2.
        panel.eval("var c = setup.addCheckbox('Loop'), states = [];"
                   "c.onchange = function(state) { states.push(state); };");
        QVERIFY(panel.eval("c.onChange === c.onchange").toBool());
        QSignalSpy changed(panel.ui.widgets()[0], SIGNAL(changed()));
        auto* box = panel.widget<QCheckBox>(0);
        box->show();
        // A check box reacts only within its box and text, so the click aims near the left edge at
        // half height, not at the centre of a widget that may be wider.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        QVERIFY(box->isChecked());
        QVERIFY(panel.eval("c.checked === true").toBool());
        panel.eval("c.checked = 0");
        QVERIFY(!box->isChecked());
        panel.eval("c.checked = 'yes'");
        QVERIFY(box->isChecked());
        QCOMPARE(panel.eval("states.join(',')").toString(), QStringLiteral("2,0,2"));
        QCOMPARE(changed.count(), 3);
    }

    void comboBoxValues()
    {
        Panel panel;
        panel.eval("var cb = setup.addComboBox(), changes = [];"
                   "cb.onchange = function(index) { changes.push(index); };");
        QVERIFY(panel.eval("cb.currentValue === undefined && cb.currentvalue === undefined").toBool());
        panel.eval("cb.addItem('one', 1); cb.addItem('two', 2); cb.addItem('one again', 1);");
        auto* box = panel.widget<QComboBox>(0);
        QCOMPARE(box->count(), 3);
        QCOMPARE(panel.eval("cb.count()").toInt32(), 3);
        // Values may repeat, and the later entry wins: 1 is stored at index 0 and 2, and the box
        // moves to 2 although index 0 already held that value.
        panel.eval("cb.setCurrentValue(1)");
        QCOMPARE(box->currentIndex(), 2);
        panel.eval("cb.setCurrentValue(7)");
        QCOMPARE(box->currentIndex(), 2);
        panel.eval("cb.currentvalue = 2");
        QCOMPARE(box->currentIndex(), 1);
        QCOMPARE(panel.eval("cb.currentvalue").toInt32(), 2);
        panel.eval("cb.setCurrentIndex(0)");
        QCOMPARE(panel.eval("cb.currentIndex()").toInt32(), 0);
        // The first 0 comes from adding the first item, which moves the box from no selection to
        // index 0. Then 2 comes from value 1, 1 from value 2 and 0 from setCurrentIndex(0); the
        // failed search for 7 adds nothing.
        QCOMPARE(panel.eval("changes.join(',')").toString(), QStringLiteral("0,2,1,0"));
        QCOMPARE(box->itemData(1), QVariant(2));
        // The engine gives a property precedence over the method of the same name.
        QCOMPARE(panel.eval("typeof cb.currentValue + ' ' + typeof cb.currentIndex").toString(), QStringLiteral("number function"));
    }

    void spinBoxes()
    {
        Panel panel;
        // Two decimals are asked for here, as the default of one would round the 12.25 used below.
        panel.eval("var s = setup.addSpinbox(0, 100), d = setup.addDoubleSpinBox(0.1, 125, 2), got = [];"
                   "s.onchange = function(v) { got.push('s' + v); }; d.onChange = function(v) { got.push('d' + v); };");
        auto* spin = panel.widget<QSpinBox>(0);
        auto* doubleSpin = panel.widget<QDoubleSpinBox>(1);
        panel.eval("s.value = 42; d.setValue(12.25);");
        QCOMPARE(spin->value(), 42);
        QCOMPARE(doubleSpin->value(), 12.25);
        QCOMPARE(panel.eval("s.value").toInt32(), 42);
        QCOMPARE(panel.eval("d.value").toNumber(), 12.25);
        // Values outside the range are clamped, and the handlers see the clamped result: 1000
        // becomes 100 and -3 becomes 0.1.
        panel.eval("s.setValue(1000); d.value = -3;");
        QCOMPARE(spin->value(), 100);
        QCOMPARE(doubleSpin->value(), 0.1);
        spin->stepUp();  // at the maximum: no change
        spin->stepDown();
        QCOMPARE(panel.eval("got.join(',')").toString(), QStringLiteral("s42,d12.25,s100,d0.1,s99"));
        panel.eval("s.suffix = ' deg'; d.suffix = 5;");
        QCOMPARE(spin->suffix(), QStringLiteral(" deg"));
        QCOMPARE(doubleSpin->suffix(), QStringLiteral("5"));
        QCOMPARE(panel.eval("s.suffix").toString(), QStringLiteral(" deg"));
        QCOMPARE(panel.eval("typeof s.value + ' ' + typeof d.value").toString(), QStringLiteral("number number"));
    }

    void handlerExceptionLeavesTheWidgetUsable()
    {
        Panel panel;
        panel.eval("var b = setup.addButton('Fail'), calls = 0; b.onclick = function() { calls++; throw new Error('broken'); };");
        auto* button = panel.widget<QPushButton>(0);
        button->show();
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        // The second click shows that a throwing handler stays connected: both calls count, and
        // each raises signalHandlerException once.
        QCOMPARE(panel.exceptions.size(), 2);
        QCOMPARE(panel.exceptions[0], QStringLiteral("Error: broken"));
        QCOMPARE(panel.eval("calls").toInt32(), 2);
    }

    void enabledAndVisible()
    {
        Panel panel;
        panel.eval("var a = setup.addButton('a'); setup.addNewLine(); var b = setup.addSpinBox(0, 1);");
        QWidget window;
        panel.ui.placeWidgets(new QGridLayout(&window));
        window.show();
        QVERIFY(panel.eval("a.enabled && b.enabled && a.visible").toBool());
        // setup.setEnabled() acts on the single widgets and passes over the null entry of the line
        // break. A disabled parent would keep b from being enabled again on its own below.
        panel.eval("setup.setEnabled(false)");
        QVERIFY(!panel.widget<QPushButton>(0)->isEnabled());
        QVERIFY(!panel.widget<QSpinBox>(2)->isEnabled());
        QVERIFY(panel.eval("!a.enabled && !b.enabled").toBool());
        panel.eval("b.enabled = true; a.visible = false;");
        QVERIFY(panel.widget<QSpinBox>(2)->isEnabled());
        QVERIFY(panel.widget<QPushButton>(0)->isHidden());
        QVERIFY(!panel.eval("a.visible").toBool());
    }

    void widgetsGoneWithTheirWindow()
    {
        Panel panel;
        panel.eval("var b = setup.addButton('a'), c = setup.addCheckbox('b'), cb = setup.addComboBox();"
                   "b.onclick = function() {};");
        {
            // The window owns the placed widgets, so they are deleted with it while the wrappers,
            // still held by the panel, live on with a null widget().
            QWidget window;
            panel.ui.placeWidgets(new QGridLayout(&window));
        }
        for (TwScriptWidget* wrapper : panel.ui.widgets())
            QVERIFY(!wrapper->widget());
        // Without a widget, these reads give false or 0 and the writes below are dropped, so a
        // script that outlives the window raises no exception.
        QVERIFY(panel.eval("!b.enabled && !b.visible && !b.checked && !c.checked && cb.count() == 0").toBool());
        panel.eval("b.text = 'x'; b.enabled = true; b.onclick = function() {}; c.checked = true; cb.addItem('x', 1);"
                   "cb.setCurrentValue(1); setup.setEnabled(false);");
        QVERIFY(!panel.engine.hasUncaughtException());
    }

    void scriptTextsAreTranslated()
    {
        ScriptTranslator translator;
        // The add methods translate at the moment of the call, so the translator has to be in
        // place before the script runs. Removing it before the checks shows that the widgets hold
        // the translated text.
        QCoreApplication::installTranslator(&translator);
        Panel panel;
        panel.eval("var b = setup.addButton('Connect'), l = setup.addLabel('Connect'), c = setup.addCheckbox('Connect'),"
                   "    cb = setup.addComboBox(), other = setup.addLabel('Drehteller \\u00b0/s');"
                   "cb.addItem('fast', 1); cb.addItem('slow', 2);");
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(panel.widget<QPushButton>(0)->text(), QStringLiteral("Verbinden"));
        QCOMPARE(panel.widget<QLabel>(1)->text(), QStringLiteral("Verbinden"));
        QCOMPARE(panel.widget<QCheckBox>(2)->text(), QStringLiteral("Verbinden"));
        QCOMPARE(panel.widget<QComboBox>(3)->itemText(0), QStringLiteral("schnell"));
        QCOMPARE(panel.widget<QComboBox>(3)->itemText(1), QStringLiteral("slow"));
        // A text with no translation keeps its characters beyond ASCII.
        QCOMPARE(panel.widget<QLabel>(4)->text(), QString::fromUtf8("Drehteller \u00b0/s"));
        // Texts set later are shown as they are.
        panel.eval("b.text = 'Connect'");
        QCOMPARE(panel.widget<QPushButton>(0)->text(), QStringLiteral("Connect"));
    }

    void portComboBoxListsMapPortsAndKeepsTheChoice()
    {
        QTemporaryDir folder;
        // The variable belongs to the whole process, so it is set before the first port is
        // registered and cleared at the end, where later tests would otherwise inherit the path of
        // a deleted folder.
        qputenv("VANTOR_SERIAL_PORTS", folder.filePath("serialports.conf").toLocal8Bit());
        PtyPair first, second, third;
        QVERIFY(first.isValid() && second.isValid() && third.isValid());
        platform::RegisterSerialPortPath(81, first.slavePath().toStdString());
        platform::RegisterSerialPortPath(82, second.slavePath().toStdString());

        Panel panel;
        panel.eval("var p = setup.addPortComboBox(); p.addItem('not a port', 'x');");
        auto* box = panel.widget<QComboBox>(0);
        QVERIFY(box->findData("COM81") >= 0);
        QVERIFY(box->findData("COM82") >= 0);
        // The addItem() of the script adds nothing to a port box, so its value isn't found.
        QCOMPARE(box->findData("x"), -1);
        QCOMPARE(box->itemText(box->findData("COM82")), QStringLiteral("COM82"));
        panel.eval("p.currentValue = 'COM82'");
        QCOMPARE(box->currentData(), QVariant("COM82"));

        // A port arrives: the choice stays.
        platform::RegisterSerialPortPath(80, third.slavePath().toStdString());
        // The choice is kept by port name, not by index, so a new entry in the list doesn't shift
        // it to another port.
        panel.eval("p.updatePortList()");
        QVERIFY(box->findData("COM80") >= 0);
        QCOMPARE(box->currentData(), QVariant("COM82"));
        QCOMPARE(panel.eval("p.currentvalue").toString(), QStringLiteral("COM82"));

        // The chosen port leaves: it is gone from the list.
        platform::UnregisterSerialPortPath(82);
        panel.eval("p.updatePortList()");
        QCOMPARE(box->findData("COM82"), -1);
        QVERIFY(box->currentData() != QVariant("COM82"));

        for (unsigned n : {80u, 81u})
            platform::UnregisterSerialPortPath(n);
        qunsetenv("VANTOR_SERIAL_PORTS");
    }

    void portComboBoxNamesDuplicatesByPort()
    {
        Panel panel;
        panel.eval("var p = setup.addPortCombobox();");
        auto* wrapper = qobject_cast<TwScriptPortComboBox*>(panel.ui.widgets()[0]);
        QVERIFY(wrapper);
        auto entry = [](const QString& friendlyName, const QString& portName) {
            TwSerialPortEntry port;
            port.friendlyName = friendlyName;
            port.portName = portName;
            return port;
        };
        // Names are trimmed before they are compared, so ' USB Serial ' equals 'USB Serial' and
        // both get their port name in brackets. An empty name is replaced by the last part of the
        // port path, again followed by the port: /dev/ttyS3 gives 'ttyS3 (/dev/ttyS3)'.
        wrapper->fillPortList({entry("USB Serial", "ttyUSB0"), entry(" USB Serial ", "ttyUSB1"), entry("", "/dev/ttyS3")});
        auto* box = panel.widget<QComboBox>(0);
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts.append(box->itemText(i));
        QCOMPARE(texts, QStringList({"USB Serial (ttyUSB0)", "USB Serial (ttyUSB1)", "ttyS3 (/dev/ttyS3)"}));
        QCOMPARE(box->itemData(1), QVariant("ttyUSB1"));

        // ttyUSB1 is chosen at index 1 and stands at index 0 after the refill, so the selection
        // follows the port name. With ttyUSB0 gone the name is unique again and loses its bracket.
        box->setCurrentIndex(1);
        wrapper->fillPortList({entry("USB Serial", "ttyUSB1"), entry("Other", "ttyACM0")});
        texts.clear();
        for (int i = 0; i < box->count(); ++i)
            texts.append(box->itemText(i));
        QCOMPARE(texts, QStringList({"USB Serial", "Other"}));
        QCOMPARE(box->currentIndex(), 0);
    }
};

// QTEST_MAIN creates the application object, which widgets need, before the slots run. The moc
// output follows the class because Q_OBJECT sits in this source file.
QTEST_MAIN(TestScriptUI)
#include "tst_scriptui.moc"
