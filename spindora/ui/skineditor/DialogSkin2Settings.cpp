// The skin editor's settings and its floating panes.
#include "spindora/ui/skineditor/DialogSkin2.h"

#include "spindora/core/widgets/TwWindowFit.h"

#include "spindora/ui/skineditor/FloatingDialog.h"
#include "spindora/ui/skineditor/SkinTree.h"

#include <QAction>
#include <QFile>
#include <QLayout>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int autobackupInterval = 600000; // 10 minutes

struct PaneKeys {
    const char* floating;
    const char* geometry;
};

const PaneKeys paneKeys[] = {
    {"skineditor/treefloating", "skineditor/treewindow"},
    {"skineditor/propertiesfloating", "skineditor/propertieswindow"},
};

} // namespace

void DialogSkin2::restoreEditorSettings()
{
    QSettings settings;
    // Geometry: a stored one where it fits the screen; else the window opens at the size its
    // content asks for (TwDialog), the canvas whole where the screen has room.
    if (settings.contains(QStringLiteral("skineditor/geometry")))
        loadSettings(QStringLiteral("skineditor"));
    else
        settingsName = QStringLiteral("skineditor");

    m_recentFiles = settings.value(QStringLiteral("skineditor/recentfiles")).toStringList();
    for (int i = m_recentFiles.size() - 1; i >= 0; --i) {
        if (!QFile::exists(m_recentFiles.at(i)))
            m_recentFiles.removeAt(i);
    }
    updateRecentFilesMenu();

    m_lastPath = settings.value(QStringLiteral("general/lastpath")).toString();
    if (m_lastPath.isEmpty())
        m_lastPath = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);

    if (settings.value(QStringLiteral("general/autobackup"), 1).toBool()) {
        m_autobackupTimer = new QTimer(this);
        connect(m_autobackupTimer, &QTimer::timeout, this, &DialogSkin2::autobackup);
        m_autobackupTimer->start(autobackupInterval);
    }

    m_compactTreeAction->setChecked(settings.value(QStringLiteral("skineditor/treecompactview"), false).toBool());
    m_tree->setCompactMode(m_compactTreeAction->isChecked());
    m_soloModeAction->setChecked(settings.value(QStringLiteral("skineditor/propertiessolomode"), false).toBool());
    m_properties->setSoloMode(m_soloModeAction->isChecked());
    m_snapGridAction->setChecked(settings.value(QStringLiteral("skineditor/snaptogrid"), false).toBool());
    m_snapGuidesAction->setChecked(settings.value(QStringLiteral("skineditor/snaptoguides"), false).toBool());
    slotSnapping();
}

void DialogSkin2::storeEditorSettings()
{
    QSettings settings;
    settings.setValue(QStringLiteral("general/lastpath"), m_lastPath);
    settings.setValue(QStringLiteral("skineditor/splittervalue"), m_splitter->saveState());
    settings.setValue(QStringLiteral("skineditor/treecompactview"), m_tree->compactMode());
    settings.setValue(QStringLiteral("skineditor/propertiessolomode"), m_properties->soloMode());
    settings.setValue(QStringLiteral("skineditor/snaptogrid"), m_snapGridAction->isChecked());
    settings.setValue(QStringLiteral("skineditor/snaptoguides"), m_snapGuidesAction->isChecked());
    if (m_treeFloating && m_treeWindow)
        settings.setValue(QLatin1String(paneKeys[FloatingDialog::TreeWindow].geometry), m_treeWindow->saveGeometry());
    if (m_propertiesFloating && m_propertiesWindow)
        settings.setValue(QLatin1String(paneKeys[FloatingDialog::PropertiesWindow].geometry),
                          m_propertiesWindow->saveGeometry());
}

FloatingDialog* DialogSkin2::makeFloatingWindow(int kind)
{
    auto* window = new FloatingDialog(kind, this);
    // No margin: the pane keeps its size when it moves into the window.
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    if (kind == FloatingDialog::TreeWindow) {
        window->setWindowTitle(tr("Tree View"));
        connect(window, &QDialog::finished, this, &DialogSkin2::slotDetachTree);
    } else {
        window->setWindowTitle(tr("Properties View"));
        connect(window, &QDialog::finished, this, &DialogSkin2::slotDetachProperties);
    }
    return window;
}

void DialogSkin2::floatPane(int kind, bool fromSettings)
{
    const bool tree = kind == FloatingDialog::TreeWindow;
    FloatingDialog*& window = tree ? m_treeWindow : m_propertiesWindow;
    QWidget* pane = tree ? m_treePane : m_propertiesPane;
    if (!window)
        window = makeFloatingWindow(kind);
    const QSize paneSize = pane->size();
    const QByteArray geometry = QSettings().value(QLatin1String(paneKeys[kind].geometry)).toByteArray();
    // A stored geometry where it fits the screen; on a detach else the pane's size; at start-up
    // without either the window fits its content.
    const QRect before = window->geometry();
    bool keep = window->restoreGeometry(geometry);
    if (keep && !TwWindowFit::fits(TwWindowFit::frameGeometry(window), TwWindowFit::availableArea(window))) {
        window->setGeometry(before);
        keep = false;
    }
    if (!keep && !fromSettings) {
        window->resize(paneSize);
        keep = true;
    }
    window->setKeepGeometry(keep);
    window->layout()->addWidget(pane);
    pane->show();
    window->show();
}

void DialogSkin2::dockPane(int kind)
{
    const bool tree = kind == FloatingDialog::TreeWindow;
    FloatingDialog* window = tree ? m_treeWindow : m_propertiesWindow;
    QWidget* pane = tree ? m_treePane : m_propertiesPane;
    QSettings().setValue(QLatin1String(paneKeys[kind].geometry), window->saveGeometry());
    window->hide();
    m_splitter->insertWidget(tree ? 0 : m_splitter->count(), pane);
    pane->show();
}

void DialogSkin2::slotDetachTree()
{
    if (m_treeFloating) {
        m_detachTreeAction->setText(tr("Detach Tree View"));
        dockPane(FloatingDialog::TreeWindow);
    } else {
        m_detachTreeAction->setText(tr("Reattach Tree View"));
        floatPane(FloatingDialog::TreeWindow, false);
    }
    m_treeFloating = !m_treeFloating;
    QSettings().setValue(QLatin1String(paneKeys[FloatingDialog::TreeWindow].floating), m_treeFloating);
}

void DialogSkin2::slotDetachProperties()
{
    if (m_propertiesFloating) {
        m_detachPropertiesAction->setText(tr("Detach Properties View"));
        dockPane(FloatingDialog::PropertiesWindow);
    } else {
        m_detachPropertiesAction->setText(tr("Reattach Properties View"));
        floatPane(FloatingDialog::PropertiesWindow, false);
    }
    m_propertiesFloating = !m_propertiesFloating;
    QSettings().setValue(QLatin1String(paneKeys[FloatingDialog::PropertiesWindow].floating), m_propertiesFloating);
}
