// Helpers of the output settings dialogs' tests: a saved project with one output of each kind,
// templates and skins written into the test's folders, and the settings that point the program's
// template and skin folders there.
#pragma once

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/widgets/TwAnchorWidget.h"
#include "spindora/core/widgets/TwColorButton.h"
#include "spindora/core/widgets/TwDialog.h"
#include "spindora/outputbase/template/widgets/HtmlTemplateForm.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/skin/Skin.h"
#include "spindora/ui/outputdialogs/OutputLevelTable.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace OutputDialogTest {

// Folders of one test run: the project folder, the template folder (with the kinds' subfolders)
// and the skin folder; kept when a test failed.
struct Folders {
    QTemporaryDir root;
    QString project() const { return root.filePath(QStringLiteral("project")); }
    QString templates() const { return root.filePath(QStringLiteral("templates")); }
    QString skins() const { return root.filePath(QStringLiteral("skins")); }
    QString controllers() const { return root.filePath(QStringLiteral("controllers")); }

    bool make() const
    {
        for (const QString& kind : {QStringLiteral("html5"), QStringLiteral("flash"), QStringLiteral("qtvr")}) {
            if (!QDir().mkpath(templates() + QLatin1Char('/') + kind))
                return false;
        }
        if (!QDir().mkpath(project()) || !QDir().mkpath(skins()) || !QDir().mkpath(controllers()))
            return false;
        QSettings settings;
        settings.setValue(QStringLiteral("general/html/dir"), templates());
        settings.setValue(QStringLiteral("general/skin/dir"), skins());
        settings.setValue(QStringLiteral("general/controller/dir"), controllers());
        return true;
    }
};

// The settings store of the test program, emptied, and the label tables.
inline void initProgram(const char* name)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QLatin1String(name));
    useSettingsFormat();
    QSettings().clear();
    initProjectEnumTables();
}

// A project of columns x 1 x states cells in folder, with outputs (the XML inside "output") and
// further object children, saved there as test.rtvr so that "$d" names the folder.
inline std::unique_ptr<TwObjectProject> project(const QString& folder, const QString& outputs,
                                                const QString& more = QString(), int states = 1, int columns = 8)
{
    auto made = std::make_unique<TwObjectProject>();
    const QString xml = QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>%1</columns>"
                                       "<rows>1</rows><states>%2</states></input><output>%3</output>%4"
                                       "</object></rotavueconfig>")
                            .arg(columns)
                            .arg(states)
                            .arg(outputs, more);
    if (made->setXml(xml) != 0)
        return nullptr;
    if (made->save(folder + QStringLiteral("/test.rtvr"), nullptr) != 0)
        return nullptr;
    return made;
}

// The crop that makes the project's cropped output size width x height.
inline QString crop(int width, int height)
{
    return QStringLiteral("<imageprocessing><crop><enable>1</enable><width>%1</width><height>%2</height></crop>"
                          "</imageprocessing>")
        .arg(width)
        .arg(height);
}

inline RtvConfigObjectOutputItem* item(TwObjectProject* project, int index = 0)
{
    RtvConfigObject* configuration = project ? project->configuration() : nullptr;
    if (!configuration || !configuration->output || configuration->output->items.size() <= index)
        return nullptr;
    return configuration->output->items.at(index);
}

// The element of output item index, read back from the project's document text (not from the
// configuration nodes), so that a test sees what a saved file holds.
inline QDomElement savedOutput(const TwObjectProject* project, int index = 0)
{
    QDomDocument document;
    if (!document.setContent(project->documentText()))
        return QDomElement();
    QDomElement element = document.documentElement()
                              .firstChildElement(QStringLiteral("object"))
                              .firstChildElement(QStringLiteral("output"))
                              .firstChildElement();
    for (int i = 0; i < index && !element.isNull(); ++i)
        element = element.nextSiblingElement();
    return element;
}

// The widths of a level table's rows, in their order.
inline QList<int> rowWidths(const OutputLevelTable* levels)
{
    QList<int> widths;
    for (const OutputLevelTable::Row& row : levels->rows())
        widths << row.width->value();
    return widths;
}

// The widths of the first output's level tiles as the saved document holds them.
inline QList<int> savedLevelWidths(const TwObjectProject* project)
{
    QList<int> widths;
    const QDomElement saved = savedOutput(project);
    for (QDomElement tile = saved.firstChildElement(QStringLiteral("leveltile")); !tile.isNull();
         tile = tile.nextSiblingElement(QStringLiteral("leveltile")))
        widths << tile.firstChildElement(QStringLiteral("width")).text().toInt();
    return widths;
}

// The text of the element at the "/"-separated path below element ("hotspottext/width").
inline QString savedText(const QDomElement& element, const QString& path)
{
    QDomElement at = element;
    for (const QString& name : path.split(QLatin1Char('/')))
        at = at.firstChildElement(name);
    return at.isNull() ? QStringLiteral("<missing>") : at.text();
}

// Writes a template with the form script (and an empty page) as folder/name.
inline bool writeTemplate(const QString& folder, const QString& name, const QString& formScript)
{
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = "<?twf\n" + formScript.toUtf8() + "\n?>\n<html><body></body></html>\n";
    return file.write(text) == text.size() && file.flush();
}

// An empty skin saved as file.
inline bool writeSkin(const QString& file)
{
    Skin skin;
    return skin.save(file) == 0;
}

// Sets every widget bound in dialog to a value other than the one it shows, except those in
// skip. Values differ from widget to widget, so that a value written to the wrong property shows.
inline void changeEveryBoundWidget(TwDialog* dialog, const QList<QObject*>& skip = {})
{
    int n = 0;
    for (TwPropertyBinding* binding : dialog->bindings()) {
        QObject* widget = binding->widget;
        if (!widget || !binding->config || skip.contains(widget))
            continue;
        ++n;
        if (auto* check = qobject_cast<QCheckBox*>(widget)) {
            check->setChecked(!check->isChecked());
        } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
            int value = spin->maximum() - n % 2;
            if (value == spin->value())
                value = spin->minimum();
            spin->setValue(value);
        } else if (auto* doubleSpin = qobject_cast<QDoubleSpinBox*>(widget)) {
            double value = doubleSpin->maximum() - n % 2;
            if (value == doubleSpin->value())
                value = doubleSpin->minimum();
            doubleSpin->setValue(value);
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            if (combo->isEditable())
                combo->setEditText(QStringLiteral("edited-%1.html").arg(n));
            else
                combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
        } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            line->setText(QStringLiteral("edited-%1.html").arg(n));
            emit line->editingFinished();
        } else if (auto* colour = qobject_cast<TwColorButton*>(widget)) {
            colour->setColor(QColor((n * 37) % 256, 100, 200, 150));
        } else if (auto* anchor = qobject_cast<TwAnchorWidget*>(widget)) {
            anchor->setId((anchor->id + 2 + n) % 9);
        } else if (auto* group = qobject_cast<QButtonGroup*>(widget)) {
            const QList<QAbstractButton*> buttons = group->buttons();
            const int at = buttons.indexOf(group->checkedButton());
            buttons.at((at + 1) % buttons.size())->setChecked(true);
        } else {
            QFAIL(qPrintable(QStringLiteral("a bound widget of an unknown kind: ") +
                             QLatin1String(widget->metaObject()->className())));
        }
    }
}

// The value every bound widget holds, in binding order, as "property=value".
inline QStringList boundValues(const TwDialog* dialog)
{
    QStringList values;
    for (TwPropertyBinding* binding : dialog->bindings()) {
        if (!binding->widget || !binding->config)
            continue;
        const QVariant value = TwDialog::widgetValue(binding->widget);
        const QString text = value.userType() == QMetaType::QColor ? value.value<QColor>().name(QColor::HexArgb)
                                                                    : value.toString();
        values << QString::fromLatin1(binding->property) + QLatin1Char('=') + text;
    }
    return values;
}

}  // namespace OutputDialogTest
