/*
 * Plays embedded sounds by copying each from the resources into a temporary folder and giving
 * libcanberra the file's path. One shared service holds the context, the folder and the test
 * recorder, and its mutex is held for the whole of each call. The first real play sets up context
 * and folder.
 */
#include "headapp/SoundService.h"

#include <QFile>
#include <QTemporaryDir>
#include <canberra.h>
#include <memory>
#include <mutex>

namespace vantormodular {

namespace {

struct SoundService {
    std::mutex mutex;  // guards everything below; PlaySound is called from worker threads
    std::function<void(const QString&)> recorder;
    ca_context* context = nullptr;
    bool contextTried = false;
    // libcanberra plays files: the embedded sounds are written here once.
    std::unique_ptr<QTemporaryDir> folder;

    // The body runs before the members are destroyed, so the context is gone before the folder and
    // its files are removed.
    ~SoundService()
    {
        if (context)
            ca_context_destroy(context);
    }
};

SoundService& Service()
{
    static SoundService service;
    return service;
}

}  // namespace

void SetSoundRecorderForTesting(std::function<void(const QString&)> recorder)
{
    SoundService& service = Service();
    std::lock_guard<std::mutex> lock(service.mutex);
    service.recorder = std::move(recorder);
}

void PlaySound(const QString& name)
{
    SoundService& service = Service();
    std::lock_guard<std::mutex> lock(service.mutex);
    if (service.recorder) {
        // Runs with the mutex held: a recorder that called PlaySound itself would lock it a second
        // time.
        service.recorder(name);
        return;
    }
    if (name.contains(QLatin1Char('/')))
        return;
    if (!service.contextTried) {
        // Set before the attempt, so a failed context isn't tried again at every sound.
        service.contextTried = true;
        if (ca_context_create(&service.context) != CA_SUCCESS)
            service.context = nullptr;
        service.folder = std::make_unique<QTemporaryDir>();
    }
    if (!service.context || !service.folder || !service.folder->isValid())
        return;
    const QString path = service.folder->filePath(name);
    if (!QFile::exists(path) && !QFile::copy(QStringLiteral(":/vantormodular/sounds/") + name, path))
        return;
    // Asynchronous; without a sound device this fails quietly.
    ca_context_play(service.context, 0, CA_PROP_MEDIA_FILENAME, QFile::encodeName(path).constData(), nullptr);
}

}  // namespace vantormodular
