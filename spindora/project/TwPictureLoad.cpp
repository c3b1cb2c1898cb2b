#include "spindora/project/TwPictureLoad.h"

#include "spindora/image/TwImage.h"
#include "spindora/project/ProjectLogging.h"

#include <QThread>

#include <exception>
#include <system_error>

TwPictureLoad::TwPictureLoad(int index, const TwPictureSource& source)
    : m_index(index)
    , m_source(source)
{
    if (source.isEmpty())
        return;
    QThread* home = QThread::currentThread();
    try {
        m_picture = std::async(std::launch::async, [source, home] {
            std::unique_ptr<TwImage> picture(TwObjectImage::loadPicture(source, nullptr));
            if (picture)
                picture->moveToThread(home);
            return picture;
        });
    } catch (const std::system_error&) {
        // No thread to be had: take() loads on the calling thread instead.
    }
}

TwPictureLoad::~TwPictureLoad() = default;

std::unique_ptr<TwImage> TwPictureLoad::take(TwProgress* progress)
{
    if (m_picture.valid()) {
        try {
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
