/*
 * Opens a QuickTime VR object movie as project input and hands out its grid size, frames and
 * viewing settings. A successful open() comes first, since it loads the movie and finds the image
 * and hotspot tracks that the other methods rely on. Grid size and settings are read at fixed
 * offsets of the object sample's "obji" atom, while frames are fetched by index through the track
 * IDs.
 */
#include "spindora/output/quicktime/QuickTimeMovieInput.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectControl.h"
#include "spindora/output/quicktime/QuickTimeLogging.h"

#include <cmath>

namespace {

// The view along one axis that a default angle names: trunc(count x angle / (maximum - minimum));
// -1 when it names none.
int startView(int count, double minimum, double maximum, double angle)
{
    // For 36 views over 0 to 360, an angle of 95 gives 9.5 and so view 9; 360 gives 36, which is
    // out of range.
    const double view = std::trunc(double(count) * angle / (maximum - minimum));
    // An empty angle range divides by zero, so infinity and NaN must be caught before the cast to
    // int, which is undefined for them.
    if (!std::isfinite(view) || view < 0 || view >= count)
        return -1;
    return int(view);
}

} // namespace

QuickTimeMovieInput::QuickTimeMovieInput() = default;

QuickTimeMovieInput::~QuickTimeMovieInput() = default;

int QuickTimeMovieInput::open(const QString& fileName)
{
    // Replacing the movie ends the life of every atom pointer obtained from the previous one.
    m_movie.reset(new QuickTimeVrObjectFile);
    m_imageTrackId = m_hotspotTrackId = 0;
    m_errorString.clear();
    const int result = m_movie->loadObjectMovie(fileName);
    switch (result) {
    case QuickTimeFile::Ok:
        break;
    case QuickTimeFile::CannotOpen:
        m_errorString = m_movie->errorString();
        return result;
    case QuickTimeFile::NoMovie:
        m_errorString = tr("it is not a QuickTime movie");
        return result;
    default:
        m_errorString = tr("it is not a QuickTime VR object movie");
        return result;
    }
    // The loader accepts a movie with just one of the two tracks, but both parsed samples are
    // required here.
    if (!m_movie->qtvrSample() || !m_movie->objectSample()) {
        qCDebug(lcQuickTime, "The movie %s lacks the QuickTime VR node or the object settings", qPrintable(fileName));
        m_errorString = tr("it is not a QuickTime VR object movie");
        return QuickTimeFile::NotObjectMovie;
    }
    if (const QTAtomData* imgt = m_movie->root()->findAtom("imgt"))
        m_imageTrackId = int(imgt->readUInt32(8));
    // Hotspots are optional: without this atom the ID stays 0 and hotspotSample() returns empty
    // bytes.
    if (const QTAtomData* hott = m_movie->root()->findAtom("hott"))
        m_hotspotTrackId = int(hott->readUInt32(8));
    return QuickTimeFile::Ok;
}

const QTAtomQT* QuickTimeMovieInput::objectInfo() const
{
    return m_movie && m_movie->objectSample() ? m_movie->objectSample()->findAtom("obji") : nullptr;
}

int QuickTimeMovieInput::columns() const
{
    const QTAtomQT* obji = objectInfo();
    // Clamping keeps a huge unsigned count from turning negative: 0xFFFFFFFF becomes INT_MAX, not
    // -1. Zero passes through, so importSettings() raises it to 1.
    return obji ? int(qMin<quint32>(obji->readUInt32(36), INT_MAX)) : 1;
}

int QuickTimeMovieInput::rows() const
{
    const QTAtomQT* obji = objectInfo();
    return obji ? int(qMin<quint32>(obji->readUInt32(40), INT_MAX)) : 1;
}

int QuickTimeMovieInput::states() const
{
    const QTAtomQT* obji = objectInfo();
    return obji ? int(obji->readUInt16(26)) : 1;
}

QByteArray QuickTimeMovieInput::imageSample(int index) const
{
    return m_movie ? m_movie->sampleData(m_imageTrackId, index) : QByteArray();
}

QByteArray QuickTimeMovieInput::hotspotSample(int index) const
{
    return m_movie && m_hotspotTrackId != 0 ? m_movie->sampleData(m_hotspotTrackId, index) : QByteArray();
}

void QuickTimeMovieInput::importSettings(RtvConfigObject* configuration) const
{
    const QTAtomQT* obji = objectInfo();
    if (!configuration || !obji)
        return;
    if (RtvConfigObjectControl* control = configuration->control) {
        // The grid already has the movie's dimensions (values below 1 became 1).
        const int columnCount = qMax(1, columns());
        const int rowCount = qMax(1, rows());
        const int stateCount = qMax(1, states());
        // Minimum, maximum and default angle lie in consecutive floats; a result of -1 keeps the
        // configured start column.
        const int column = startView(columnCount, obji->readFloat32(48), obji->readFloat32(52), obji->readFloat32(56));
        if (column >= 0)
            control->setStartColumn(column);
        const int row = startView(rowCount, obji->readFloat32(60), obji->readFloat32(64), obji->readFloat32(68));
        if (row >= 0)
            control->setStartRow(row);
        // States count from 1 in the movie and from 0 in the control, so 3 becomes 2 and 0 is
        // ignored.
        const int state = int(obji->readUInt16(28));
        if (state >= 1 && state <= stateCount)
            control->setStartState(state - 1);
        switch (obji->readUInt16(24)) {
        case 1: control->setControlType(0); break;
        case 2: control->setControlType(2); break;
        case 5: control->setControlType(1); break;
        default: break;
        }
        // Each flag is one bit: 9 is 1 + 8, horizontal wrap and horizontal reversal.
        const quint32 settings = obji->readUInt32(104);
        control->setWrapHorizontal(settings & 1);
        control->setWrapVertical(settings & 2);
        control->setReverseHorizontal(settings & 8);
        control->setReverseVertical(settings & 16);
        control->setSwapVerticalHorizontal(settings & 32);
    }
    m_movie->readUserData(configuration->userdata);
}

void registerQuickTimeMovieInput()
{
    TwObjectProject::setMovieInputFactory([] { return new QuickTimeMovieInput; });
}
