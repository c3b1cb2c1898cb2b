/*
 * Decodes one picture through std::async and collects it on the thread that built the object. The
 * constructor starts the work, wait() polls it, and take() fetches the result. stop() raises a
 * flag that the decoding reads through m_decodeProgress, so that member must outlive the worker.
 */
#include "spindora/project/TwPictureLoad.h"

#include "spindora/image/TwImage.h"
#include "spindora/project/ProjectLogging.h"

#include <QDebug>
#include <QThread>

#include <chrono>
#include <exception>
#include <system_error>

TwPictureLoad::TwPictureLoad(int index, const TwPictureSource& source)
    : m_index(index)
    , m_source(source)
{
    if (source.isEmpty())
        return;
    QThread* home = QThread::currentThread();
    TwProgress* progress = &m_decodeProgress;
    try {
        // The explicit async policy matters: a deferred task would never report ready, and the
        // polling in wait() would not end. The source is captured by copy.
        m_picture = std::async(std::launch::async, [source, home, progress] {
            std::unique_ptr<TwImage> picture(TwObjectImage::loadPicture(source, progress));
            if (picture)
                picture->moveToThread(home);
            return picture;
        });
    } catch (const std::system_error&) {
        // No thread to be had: take() loads on the calling thread instead.
    }
}

TwPictureLoad::~TwPictureLoad()
{
    // The decoding reads m_decodeProgress until its end.
    if (m_picture.valid())
        m_picture.wait();
}

bool TwPictureLoad::wait(TwProgress* progress)
{
    if (m_stopped.load())
        return false;
    if (!m_picture.valid())
        return true;
    if (!progress) {
        m_picture.wait();
        return true;
    }
    // The same steps as the processing chain's waits for its workers.
    for (;;) {
        if (progress->isCancelled()) {
            stop();
            return false;
        }
        if (m_picture.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready)
            return true;
        progress->setValue(progress->value());
    }
}

void TwPictureLoad::stop()
{
    // The exchange comes first so that the flag is set even when the decoding has already
    // finished; take() then still answers null.
    if (m_stopped.exchange(true) || !m_picture.valid()
        || m_picture.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        return;
    qCDebug(lcProject) << "Decoding stopped:" << m_source.file;
}

std::unique_ptr<TwImage> TwPictureLoad::take(TwProgress* progress)
{
    if (m_stopped.load())
        return nullptr;
    if (m_picture.valid()) {
        try {
            // get() empties the future, so a second take() would decode again on the calling
            // thread.
            return m_picture.get();
        } catch (const std::exception& error) {
            // Only memory running out throws on the way: the picture did not load.
            qCWarning(lcProject, "Picture cannot be loaded: %s: %s", qPrintable(m_source.file), error.what());
            return nullptr;
        }
    }
    if (m_source.isEmpty())
        return nullptr;
    return std::unique_ptr<TwImage>(TwObjectImage::loadPicture(m_source, progress));
}
