// The settings every output of a project has: file name and image quality, the multi-resolution
// level tiles, and the HTML page written with the output.
#pragma once

#include "spindora/core/TwConfigNode.h"

#include <QList>
#include <QMap>
#include <QVariant>

// The HTML page written with an output ("html").
class RtvConfigObjectOutputHtml : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled SCRIPTABLE true STORED true)
    // Page file name; may hold the project's placeholders.
    Q_PROPERTY(QString filename READ filename WRITE setFilename SCRIPTABLE true STORED true)
    // File name of the output template, stored under "template".
    Q_PROPERTY(QString htmlTemplate READ htmlTemplate WRITE setHtmlTemplate SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectOutputHtml(const QDomNode& node);

    bool enabled() const { return getInt("enabled", 1) != 0; }
    void setEnabled(bool value) { setInt("enabled", value ? 1 : 0); }
    QString filename() const { return getString("filename", QStringLiteral("$n.html")); }
    void setFilename(const QString& value) { setString("filename", value); }
    QString htmlTemplate() const { return getString("template", QStringLiteral("normal.twt")); }
    void setHtmlTemplate(const QString& value) { setString("template", value); }

    // The values of the template's form fields, keyed by field identifier.
    Q_INVOKABLE QMap<QString, QVariant> values() const { return getVariantMap("values"); }
    Q_INVOKABLE void setValues(const QMap<QString, QVariant>& map) { setVariantMap("values", map); }
};

// One resolution level of the level tiles ("leveltile").
class RtvConfigObjectOutputLevelTile : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(int width READ width WRITE setWidth SCRIPTABLE true STORED true)
    Q_PROPERTY(bool loadStart READ loadStart WRITE setLoadStart SCRIPTABLE true STORED true)
    Q_PROPERTY(bool decodeStart READ decodeStart WRITE setDecodeStart SCRIPTABLE true STORED true)
    Q_PROPERTY(bool embed READ embed WRITE setEmbed SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectOutputLevelTile(const QDomNode& node);

    int width() const { return getInt("width", 0); }
    void setWidth(int value) { setInt("width", value); }
    bool loadStart() const { return getInt("loadstart", 0) != 0; }
    void setLoadStart(bool value) { setInt("loadstart", value ? 1 : 0); }
    bool decodeStart() const { return getInt("decodestart", 0) != 0; }
    void setDecodeStart(bool value) { setInt("decodestart", value ? 1 : 0); }
    bool embed() const { return getInt("embed", 0) != 0; }
    void setEmbed(bool value) { setInt("embed", value ? 1 : 0); }
};

// Base of every output item. It has no element name of its own: the output kinds derived from it
// wrap "flash", "qtvr" or "htmlcss".
class RtvConfigObjectOutputItem : public TwConfigNode {
    Q_OBJECT
    // Output file name; may hold the project's placeholders.
    Q_PROPERTY(QString filename READ filename WRITE setFilename SCRIPTABLE true STORED true)
    Q_PROPERTY(int quality READ quality WRITE setQuality SCRIPTABLE true STORED true)
    Q_PROPERTY(int levelTileEnabled READ levelTileEnabled WRITE setLevelTileEnabled SCRIPTABLE true STORED true)
    Q_PROPERTY(int levelTileFormat READ levelTileFormat WRITE setLevelTileFormat SCRIPTABLE true STORED true)
    Q_PROPERTY(QString levelTileFilename READ levelTileFilename WRITE setLevelTileFilename SCRIPTABLE true
                   STORED true)
    Q_PROPERTY(bool levelTileOverlap READ levelTileOverlap WRITE setLevelTileOverlap SCRIPTABLE true STORED true)
    Q_PROPERTY(double levelSwitchBias READ levelSwitchBias WRITE setLevelSwitchBias SCRIPTABLE true STORED true)
    Q_PROPERTY(int levelMemRaw READ levelMemRaw WRITE setLevelMemRaw SCRIPTABLE true STORED true)
    Q_PROPERTY(int levelMemBmp READ levelMemBmp WRITE setLevelMemBmp SCRIPTABLE true STORED true)
    Q_PROPERTY(int levelQueueRaw READ levelQueueRaw WRITE setLevelQueueRaw SCRIPTABLE true STORED true)
    Q_PROPERTY(int levelQueueBmp READ levelQueueBmp WRITE setLevelQueueBmp SCRIPTABLE true STORED true)
    Q_PROPERTY(int levelTileSize READ levelTileSize WRITE setLevelTileSize SCRIPTABLE true STORED true)
    Q_PROPERTY(int levelTileGenerateFiles READ levelTileGenerateFiles WRITE setLevelTileGenerateFiles
                   SCRIPTABLE true STORED true)
public:
    // Makes the fixed child html (appended empty when missing) and one level-tile node per
    // "leveltile" child. Rebuilding an output item does not touch them.
    explicit RtvConfigObjectOutputItem(const QDomNode& node);
    ~RtvConfigObjectOutputItem() override;

    QString filename() const { return getString("filename"); }
    void setFilename(const QString& value) { setString("filename", value); }
    int quality() const { return getInt("quality", 90); }
    void setQuality(int value) { setInt("quality", value); }
    // A flag declared int: any value but 0 reads as 1, so that scripts and dialogs comparing with 1
    // see it switched on.
    int levelTileEnabled() const { return getInt("leveltileenabled", 0) != 0 ? 1 : 0; }
    void setLevelTileEnabled(int value) { setInt("leveltileenabled", value); }
    int levelTileFormat() const { return getInt("leveltileformat", 0); }
    void setLevelTileFormat(int value) { setInt("leveltileformat", value); }
    QString levelTileFilename() const
    {
        return getString("leveltilefilename", QStringLiteral("tiles/c%c_l%r_%y_%x.jpg"));
    }
    void setLevelTileFilename(const QString& value) { setString("leveltilefilename", value); }
    bool levelTileOverlap() const { return getInt("leveltileoverlap", 1) != 0; }
    void setLevelTileOverlap(bool value) { setInt("leveltileoverlap", value ? 1 : 0); }
    // The default is 0.4 in single precision, as the players were tuned with it.
    double levelSwitchBias() const { return getDouble("levelswitchbias", double(0.4f)); }
    void setLevelSwitchBias(double value) { setDouble("levelswitchbias", value); }
    int levelMemRaw() const { return getInt("levelmemraw", 300); }
    void setLevelMemRaw(int value) { setInt("levelmemraw", value); }
    int levelMemBmp() const { return getInt("levelmembmp", 200); }
    void setLevelMemBmp(int value) { setInt("levelmembmp", value); }
    int levelQueueRaw() const { return getInt("levelqueueraw", 20); }
    void setLevelQueueRaw(int value) { setInt("levelqueueraw", value); }
    int levelQueueBmp() const { return getInt("levelqueuebmp", 5); }
    void setLevelQueueBmp(int value) { setInt("levelqueuebmp", value); }
    int levelTileSize() const { return getInt("leveltilesize", 512); }
    void setLevelTileSize(int value) { setInt("leveltilesize", value); }
    // A flag declared int, read as 0 or 1 like levelTileEnabled.
    int levelTileGenerateFiles() const { return getInt("leveltilegeneratefiles", 1) != 0 ? 1 : 0; }
    void setLevelTileGenerateFiles(int value) { setInt("leveltilegeneratefiles", value); }

    // Appends a new, empty "leveltile" element and its node.
    RtvConfigObjectOutputLevelTile* addLevelTile();
    // Detaches the tile's element and drops it from the list; the node is not deleted.
    void removeLevelTile(RtvConfigObjectOutputLevelTile* tile);
    // Removes every tile whose width reads 0, from the list and from the document.
    void removeEmptyLevelTiles();
    // Orders the list (not the document) by width, largest first; tiles of equal width keep their
    // order.
    void sortLevelTiles();
    // The list in that order, the list itself left as it is.
    QList<RtvConfigObjectOutputLevelTile*> sortedLevelTiles() const;

    // The fixed child over "html", owned by this node.
    RtvConfigObjectOutputHtml* html = nullptr;
    // One node per "leveltile" child, in document order; owned by this node.
    QList<RtvConfigObjectOutputLevelTile*> levelTiles;
    // Absolute paths of the files the last export of this output wrote, in the order written.
    // Not stored in the project.
    QStringList writtenFiles;
};
