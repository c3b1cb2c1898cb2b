#pragma once
// A picture decoded on a thread of its own while the caller works on another. The decoding
// touches no cell, no project and no progress object of the caller's; it asks only whether it was
// stopped (stop), through a flag of its own, and ends within a band of rows once it was. The
// picture is handed to the thread that asked for it. Without a thread to be had, take() decodes
// on the calling thread instead.

#include "spindora/core/TwProgress.h"
#include "spindora/project/TwObjectImage.h"

#include <atomic>
#include <future>
#include <memory>

class TwImage;

class TwPictureLoad {
public:
    TwPictureLoad(int index, const TwPictureSource& source);
    // Waits for the end of the decoding: after stop(), within a band of rows.
    ~TwPictureLoad();
    TwPictureLoad(const TwPictureLoad&) = delete;
    TwPictureLoad& operator=(const TwPictureLoad&) = delete;

    int index() const { return m_index; }
    const TwPictureSource& source() const { return m_source; }
    // Waits for the end of the decoding. With progress, it asks whether the work was cancelled
    // every 50 ms and reports meanwhile (setValue with its value: a progress window lets the
    // events through then, so the window answers while a large picture decodes); a cancel stops
    // the decoding and answers false, without waiting for it. Without progress it waits plainly.
    // False once stopped; true at once when there is nothing to wait for.
    bool wait(TwProgress* progress);
    // Asks the decoding to stop, without waiting: it ends within a band of rows (the destructor
    // waits for that), and take() answers null from now on. A stopped decoding is a cancelled
    // read, which the image library notes in the log.
    void stop();
    // The decoded picture, or null when there is none (no source, a file that does not load, a
    // stopped decoding). progress follows a decoding that happens here, on the calling thread.
    std::unique_ptr<TwImage> take(TwProgress* progress = nullptr);

private:
    int m_index;
    TwPictureSource m_source;
    std::atomic<bool> m_stopped {false};
    // The decoding's own progress: it reads m_stopped. Outlives the decoding (see the destructor).
    TwCancelFlag m_decodeProgress {m_stopped};
    std::future<std::unique_ptr<TwImage>> m_picture;
};
