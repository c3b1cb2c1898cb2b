// A QuickTime movie as an atom tree (QTAtom.h) with the movie's raw bytes. It reads a movie file,
// creates an empty movie, builds video tracks with their sample tables, keeps every sample's bytes
// in the media data atom, and writes the movie back as one file (the movie atom first, the media
// data after it, every sample a chunk of its own) with correct chunk offsets.
//
// QuickTimeVrObjectFile adds what a QuickTime VR object movie needs: the QTVR and object tracks
// and their parsed samples. The project input of such movies (QuickTimeMovieInput.h) reads it;
// the object-movie export builds one with the same operations.
//
// Results: 0 success, -1 the file cannot be opened (or written), -2 no movie atom, -55 no
// QuickTime VR object movie, -99 no file name.
//
// Used by one thread at a time; the tree, the records and the file bytes live as long as the
// object.
#pragma once

#include "spindora/output/quicktime/QTAtom.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <memory>

class RtvConfigObjectUserdata;

class QuickTimeFile {
public:
    enum Result { Ok = 0, CannotOpen = -1, NoMovie = -2, NotObjectMovie = -55, NoFileName = -99 };
    enum VideoFormat { Jpeg = 0, Png = 2 };
    // Every sample of a loaded movie becomes a record; more than any grid of the project has
    // frames (twice its cell limit, for the image and hotspot tracks) is not indexed.
    static constexpr qint64 maxIndexedSamples = qint64(1) << 20;
    // Larger files are refused by load: sizes and offsets are signed 32-bit values.
    static constexpr qint64 maxFileBytes = qint64(1) << 30;

    QuickTimeFile();
    QuickTimeFile(const QuickTimeFile&) = delete;
    QuickTimeFile& operator=(const QuickTimeFile&) = delete;
    virtual ~QuickTimeFile();

    // A new movie: moov with an mvhd, then an empty mdat.
    virtual void createEmpty();
    // Reads the file (at most maxBytes; the whole file when negative) and parses it. A failure is
    // reported by the result and errorString() alone: the caller words the one message for it.
    virtual int load(const QString& fileName, qint64 maxBytes = -1);
    // Parses bytes as load parses a file's: 0, or -2 without a movie atom. The movie keeps the
    // bytes (implicitly shared), so they must own their data.
    int loadData(const QByteArray& bytes);
    // Rebuilds the sample tables and writes the movie through CheckedSaveFile: an earlier file
    // stays as it was unless the whole movie was written.
    virtual int save(const QString& fileName);

    int timeScale() const { return m_timeScale; }
    void setTimeScale(int scale) { m_timeScale = scale; }
    int duration() const { return m_duration; }
    void setDuration(int duration) { m_duration = duration; }

    const QVector<QTAtomTrackContainer*>& tracks() const { return m_tracks; }
    QTAtomContainer* root() const { return m_root.get(); }
    QTMediaDataAtom* mediaData() const { return m_mediaData; }
    const QByteArray& fileBytes() const { return m_fileBytes; }
    QString errorString() const { return m_errorString; }

    QTAtomTrackContainer* trackById(int id) const;
    int maxTrackId() const;
    // Inserts the trak after the last trak of moov (after mvhd when there is none); its ID, or -1
    // without moov. Takes ownership.
    int addTrack(QTAtomTrackContainer* track);
    static QTAtomContainer* createSampleTable();
    // A track (trak) with its header: enabled, in movie and preview, the given ID, duration and
    // size, created and modified now. The caller adds its edits, references and media.
    static QTAtomTrackContainer* createTrack(int id, int duration, int width, int height);
    // Appends an edit list of one edit over the whole duration at normal rate.
    static void addEditList(QTAtomTrackContainer* track, int duration);
    // The media (mdia) of a QuickTime VR track of that handler subtype ("qtvr", "obje"): media
    // header, handler, base media information, alias data reference and an empty sample table.
    static QTAtomContainer* createVrMedia(int duration, int timeScale, const char* subtype, const QByteArray& name);
    // A JPEG (format 0) or PNG (format 2) video track; its ID.
    int addVideoTrack(int duration, int width, int height, int format);

    // The record's bytes from the media data; empty without one.
    QByteArray sampleData(int trackId, int index) const;
    // The sample read from the file bytes through the track's tables; linear in the index, so
    // indexSamples (one pass over every table) is the way to read all samples.
    QByteArray sampleBytes(int trackId, int index) const;

    void buildSampleRecords();
    void indexSamples();
    void updateSampleTables();
    void addToChunkOffsets(qint64 delta);

    // Sets a user data text (Apple Roman; an empty text adds no atom). A text of more than
    // maxUserDataTextBytes is cut there; false when it was.
    bool setUserDataText(quint32 type, const QString& text);
    // What the 16-bit length of a user data text can count.
    static constexpr int maxUserDataTextBytes = 0xFFFF;
    void setControllerType(quint32 code);
    // Copies the movie's user data texts into the node: 1 without moov, else 0. A movie without
    // udta leaves the node untouched.
    int readUserData(RtvConfigObjectUserdata* node) const;

protected:
    QTAtomContainer* movieAtom() const;

    int m_timeScale = 60;
    QVector<QTAtomTrackContainer*> m_tracks;
    std::unique_ptr<QTAtomContainer> m_root;
    QTMediaDataAtom* m_mediaData = nullptr;
    QByteArray m_fileBytes;
    int m_duration = 0;
    QString m_errorString;

private:
    // The movie's user data (udta), made when missing; null without a movie atom.
    QTAtomContainer* userDataAtom();
    // A media data atom made for a loaded file that has none; not part of the tree.
    std::unique_ptr<QTMediaDataAtom> m_detachedMediaData;
};

class QuickTimeVrObjectFile : public QuickTimeFile {
public:
    QuickTimeVrObjectFile();
    ~QuickTimeVrObjectFile() override;

    int save(const QString& fileName) override;
    // Opens a QuickTime VR object movie: the QuickTimeFile::load results, or -55 when it has
    // neither a QTVR nor an object track. Indexes every sample.
    int loadObjectMovie(const QString& fileName);
    // The same for bytes already in memory.
    int loadObjectMovieData(const QByteArray& bytes);

    QTAtomQTContainer* qtvrSample() const { return m_qtvrSample.get(); }
    QTAtomQTContainer* objectSample() const { return m_objectSample.get(); }
    QTAtomQTContainer* vrWorld() const { return m_vrWorld.get(); }
    // Take ownership (the export builds them).
    void setQtvrSample(QTAtomQTContainer* sample) { m_qtvrSample.reset(sample); }
    void setObjectSample(QTAtomQTContainer* sample) { m_objectSample.reset(sample); }
    void setVrWorld(QTAtomQTContainer* world) { m_vrWorld.reset(world); }
    int objectTrackId() const { return m_objectTrackId; }
    int qtvrTrackId() const { return m_qtvrTrackId; }
    void setObjectTrackId(int id) { m_objectTrackId = id; }
    void setQtvrTrackId(int id) { m_qtvrTrackId = id; }

    // A QT atom container parsed from a sample or description entry that begins with the 12-byte
    // QT atom container header.
    static QTAtomQTContainer* parseAtomContainer(const QByteArray& bytes);

private:
    void clearObjectMovie();
    // The steps of loadObjectMovie after the load.
    int openObjectMovie();

    std::unique_ptr<QTAtomQTContainer> m_qtvrSample;
    std::unique_ptr<QTAtomQTContainer> m_objectSample;
    std::unique_ptr<QTAtomQTContainer> m_vrWorld;
    int m_objectTrackId = 0;
    int m_qtvrTrackId = 0;
};
