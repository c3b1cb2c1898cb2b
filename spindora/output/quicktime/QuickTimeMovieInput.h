// A QuickTime VR object movie as the input of a project (input type "qtvr"): the movie's frames
// become the grid's pictures, its object sample gives the grid, the start view and the control
// settings, and its user data the project's. registerQuickTimeMovieInput() installs it as the
// movie reader of every project (TwObjectProject::setMovieInputFactory); the program calls it
// once at start.
#pragma once

#include "spindora/output/quicktime/QuickTimeFile.h"
#include "spindora/project/TwObjectProject.h"

#include <QCoreApplication>

#include <memory>

class QuickTimeMovieInput : public TwObjectMovieInput {
    Q_DECLARE_TR_FUNCTIONS(QuickTimeMovieInput)
public:
    QuickTimeMovieInput();
    ~QuickTimeMovieInput() override;

    // 0, or the result of QuickTimeVrObjectFile::loadObjectMovie; -55 as well when the movie
    // lacks the QTVR sample or the object sample.
    int open(const QString& fileName) override;
    // Why open failed: the file's own error, or that it is no (object) movie.
    QString errorString() const override { return m_errorString; }
    int columns() const override;
    int rows() const override;
    int states() const override;
    QByteArray imageSample(int index) const override;
    QByteArray hotspotSample(int index) const override;
    void importSettings(RtvConfigObject* configuration) const override;

    const QuickTimeVrObjectFile* movie() const { return m_movie.get(); }
    int imageTrackId() const { return m_imageTrackId; }
    int hotspotTrackId() const { return m_hotspotTrackId; }

private:
    const QTAtomQT* objectInfo() const;

    std::unique_ptr<QuickTimeVrObjectFile> m_movie;
    int m_imageTrackId = 0;
    int m_hotspotTrackId = 0;
    QString m_errorString;
};

void registerQuickTimeMovieInput();
