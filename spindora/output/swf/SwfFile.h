// One SWF movie in memory: its header values and its ordered list of tags. The Flash writers load
// a template movie, replace placeholder strings of its ActionScript 3 code, add assets, set the
// metadata and file attributes, and save the result; the skin editor reads the stage size of a
// SWF element; the main window writes the player movie of the HTML5 templates.
//
// Reading is strict where the data cannot be trusted: a header that is too short, a signature
// other than "FWS" or "CWS", a body that inflates to more than the header declares or than
// maximumMovieSize, a file shorter than its declared length, and a tag whose length runs past
// the end are refused with a message (errorString()), in time and memory bounded by the data.
// A movie read and saved without changes keeps its tag records byte for byte; the header's
// RECT is always written with 20 bits per field and the origin at 0, 0.
//
// Saving goes through CheckedSaveFile, so a failed save leaves the earlier file as it was. Nothing
// is reported to the user; diagnostics go to the "spindora.swf" category. One thread at a time.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QString>
#include <QVector>

#include <cstdint>

class SwfAssetList;

struct SwfTag {
    enum Code {
        End = 0, ShowFrame = 1, DoAction = 12, DefineSound = 14, DefineBitsJPEG2 = 21, DefineBitsJPEG3 = 35,
        DefineBitsLossless2 = 36, ExportAssets = 56, FileAttributes = 69, SymbolClass = 76, Metadata = 77,
        DoABC = 82, DefineBinaryData = 87,
    };

    int code = 0;     // the 10-bit tag type
    QByteArray body;  // the content without the record header

    // The record: the short header for bodies under 63 bytes, else (and always for
    // DefineBitsJPEG2 and DefineBitsLossless2) the long one.
    QByteArray serialize() const;
};

class SwfFile {
public:
    // The largest uncompressed movie read: the declared length of a compressed movie is what
    // its body inflates to, so this bounds the memory a hostile file can claim.
    static constexpr uint32_t maximumMovieSize = 512u * 1024 * 1024;
    // Stage sides up to this many pixels fit the signed 20-bit fields of the saved RECT.
    static constexpr int maximumStageSide = 26214;
    static constexpr uint32_t useNetworkFlag = 0x01;
    static constexpr uint32_t hasMetadataFlag = 0x10;

    // Reads and parses the file. False for an empty name (no message), a file that cannot be
    // read, or a movie that cannot be parsed.
    bool load(const QString& fileName);
    // Parses the bytes; false (and no tags) when they are no movie we can read.
    bool setData(const QByteArray& bytes);
    // Writes the movie, compressed when compress is set and the packed body is longer than 100
    // bytes. False when the movie cannot be represented (a stage side or a count out of range)
    // or the file cannot be written; the earlier file then stays.
    bool save(const QString& fileName, bool compress);
    // The bytes save() writes; empty when the movie cannot be represented.
    QByteArray toBytes(bool compress);
    QString errorString() const { return m_error; }

    // Sets the HasMetadata flag and the text (UTF-8) of every Metadata tag; without one, a new
    // tag is inserted as the second tag.
    void setMetadata(const QString& text);
    void setUseNetwork(bool on);
    // The flags of the last FileAttributes tag; 0 without one.
    uint32_t fileAttributes() const;
    // Replaces the flags of every FileAttributes tag; nothing changes without one.
    void setFileAttributes(uint32_t flags);

    // The index of the main DoABC tag, the one with the longest record; -1 without one.
    int largestDoAbcTag() const;
    // Replaces the first string constant equal to oldText in the main ActionScript 3 code. False,
    // with the tag unchanged, when there is no code, the code cannot be read or oldText is not
    // among its strings.
    bool patchAbc(const QByteArray& oldText, const QByteArray& newText);

    // Inserts a ShowFrame tag at index and counts the frame.
    void insertShowFrame(int index);
    // The index of the last ExportAssets tag exporting name, or -1.
    int findExportedAsset(const QByteArray& name) const;
    // Insert a bitmap definition at index and its ExportAssets tag after it. False (nothing
    // inserted) for an index outside the list or a picture the record cannot hold.
    bool insertExportedJpeg(int index, int characterId, const QByteArray& jpeg, const QByteArray& name);
    bool insertExportedLossless(int index, int characterId, const QImage& image, const QByteArray& name);

    // Embeds the assets of an output: a class per asset in the ActionScript 3 code, the code of
    // the template's ImageRepository methods, and the definition and SymbolClass tags spread over
    // frames (SwfAssetRepository.cpp). False, with the movie unchanged, when the template lacks
    // what the code needs or an asset cannot be embedded; a movie without code embeds nothing
    // and gives true.
    bool addAssetRepository(SwfAssetList& assets);

    QVector<SwfTag> tags;        // in file order, the End tag last
    QMap<QString, int> symbols;  // class name to character id, from the SymbolClass tags read
    QByteArray data;             // the movie's bytes, uncompressed ("F" first) once parsed
    int version = 0;
    uint32_t fileLength = 0;     // as declared by the header read
    int cursor = 0;              // read position while parsing
    int frameRate = 0;           // 8.8 fixed point, as stored
    int frameCount = 0;
    int width = 0;               // stage size in pixels
    int height = 0;

private:
    bool parse();
    bool readTag(int end);
    bool fail(const QString& message);
    void clear();

    QString m_error;
};
