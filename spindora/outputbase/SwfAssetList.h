// The assets that one output hands to a Flash player: pictures, sounds and data blocks, either
// kept for embedding into a movie or, when the list is external, written next to the output as
// files. The Flash writers fill it with frames, tiles and sounds; the Flash skin writer adds the
// skin's pictures and SWF elements.
//
// Names are unique within a list: adding an asset whose name is taken leaves the list as it was
// (a debug line says so). A list owns its assets. One export, one list, one thread.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QString>

#include <memory>
#include <vector>

struct SwfAsset {
    enum Kind {
        JpegImage = 1,
        LosslessImage = 2,
        JpegAlphaImage = 3,
        Sound = 4,
        BinaryData = 5,
        ImageAlias = 6,
    };

    QImage image;            // the picture of kinds 1, 2 and 3 when no ready bytes are given
    QString name;            // what the player asks for; unique within a list
    QByteArray aliasTarget;  // kind 6: the name of the image asset it stands for
    QByteArray className;    // the class name given to the asset in the movie
    int quality = 90;        // JPEG quality
    int kind = 0;
    int frame = 0;           // 0 the first frame, higher numbers later
    bool external = false;   // written as a file instead of being embedded
    int characterId = 0;     // the SWF character id, given when the tags are built
    QByteArray data;         // ready bytes: JPEG data, MP3 data or the binary block
};

class SwfAssetList {
public:
    SwfAssetList();
    ~SwfAssetList();

    SwfAssetList(const SwfAssetList&) = delete;
    SwfAssetList& operator=(const SwfAssetList&) = delete;

    // Copied into every asset added afterwards (not into image aliases).
    bool external() const { return m_external; }
    void setExternal(bool external) { m_external = external; }

    void addJpegImage(const QImage& image, const QString& name, int quality, int frame);
    void addJpegData(const QByteArray& jpeg, const QString& name, int frame);
    void addJpegAlphaImage(const QImage& image, const QString& name, int quality, int frame);
    void addLosslessImage(const QImage& image, const QString& name, int frame);
    void addSound(const QByteArray& mp3, const QString& name, int frame);
    void addBinaryData(const QByteArray& bytes, const QString& name, int frame);
    // An alias of the image asset targetName (added before it), at frame 100000, never external.
    void addFrameData(const QString& name, const QByteArray& targetName);
    // Takes the asset unless its name is taken; a refused asset is deleted. True when taken.
    bool append(SwfAsset* asset);

    // When more than frames embedded assets lie beyond the first frame, sorts the list stably by
    // frame and spreads those assets over the frames 1 to frames, in their former order; assets
    // in the first frame stay there.
    void distributeFrames(int frames);
    // Sorts the list stably by frame, ascending (frameLessThan).
    void sortByFrame();

    // Writes every external asset as a file below folder (the name may hold sub-folders, which
    // are created): JPEG assets as JPEG (a JPEG with alpha loses its alpha), lossless ones as
    // PNG, data as it is. A name that would lead outside folder and a file that cannot be
    // written are skipped; each file is replaced only when it was written whole. False when any
    // was skipped; error (when given) then names the first.
    bool writeExternalFiles(const QDir& folder, QString* error = nullptr) const;
    // The name below the folder that writeExternalFiles writes asset under: external pictures and
    // data (sounds and aliases are always embedded). Empty for an asset it writes no file of, and
    // for a name that would lead outside the folder, which *outside (when given) then says.
    static QString externalFileName(const SwfAsset& asset, bool* outside = nullptr);

    int count() const { return int(m_assets.size()); }
    const SwfAsset* asset(int index) const { return m_assets.at(size_t(index)).get(); }
    // For the movie that embeds the list, which names the assets' classes and characters.
    SwfAsset* asset(int index) { return m_assets.at(size_t(index)).get(); }
    // The asset of that name, or null.
    const SwfAsset* find(const QString& name) const;

private:
    SwfAsset* newAsset(int kind, const QString& name, int frame) const;

    bool m_external = false;
    std::vector<std::unique_ptr<SwfAsset>> m_assets;
};

// The order of distributeFrames: by frame, ascending.
bool frameLessThan(const SwfAsset* a, const SwfAsset* b);
