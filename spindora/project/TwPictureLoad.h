#pragma once
// A picture decoded on a thread of its own while the caller works on another. The decoding
// touches no cell, no project and no progress object; the picture is handed to the thread that
// asked for it. Without a thread to be had, take() decodes on the calling thread instead.

#include "spindora/project/TwObjectImage.h"

#include <future>
#include <memory>

class TwImage;
class TwProgress;

class TwPictureLoad {
public:
    TwPictureLoad(int index, const TwPictureSource& source);
    // Waits for the end of the decoding (the future's destructor does too).
    ~TwPictureLoad();
    TwPictureLoad(const TwPictureLoad&) = delete;
    TwPictureLoad& operator=(const TwPictureLoad&) = delete;

    int index() const { return m_index; }
    const TwPictureSource& source() const { return m_source; }
    // The decoded picture, or null when there is none (no source, a file that does not load).
    // progress follows a decoding that happens here, on the calling thread.
    std::unique_ptr<TwImage> take(TwProgress* progress = nullptr);

private:
    int m_index;
    TwPictureSource m_source;
    std::future<std::unique_ptr<TwImage>> m_picture;
};
