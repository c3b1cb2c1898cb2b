// Writes the live preview's files: "skin.js" (the HTML5 skin script, UTF-8, lines joined with
// "\n") and the pictures it refers to below "images", in the preview folder.
//
// Threads: lives on the preview's worker thread; generatePreviewFiles runs there. The skin it
// reads is never the editor's: the preview hands it a copy taken on the user-interface thread
// (SkinHtml5Generator::copySkinForGeneration) through setPendingSkin, which any thread may call.
// m_mutex guards only the pending copy; a generation owns the copy it took and reads it without
// a lock. Requests that arrive while a generation runs leave only the newest copy pending, so a
// slow generation is followed by at most one more.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

class Skin;

class UpdatePreviewWorker : public QObject {
    Q_OBJECT
public:
    // previewFolder: where the files go; empty when the folder could not be made (then nothing
    // is written).
    explicit UpdatePreviewWorker(const QString& previewFolder);
    ~UpdatePreviewWorker() override;

    // The skin of the next generation, replacing one still pending.
    void setPendingSkin(std::unique_ptr<Skin> skin);
    // The number of generations that wrote files; for tests and the benchmark.
    int generations() const;

signals:
    // After every generation, also when a file could not be written.
    void signalFilesUpdated();

public slots:
    void generatePreviewFiles();

private:
    QString m_previewFolder;
    // std::mutex rather than QMutex: the thread sanitizer follows it (Debian's Qt is not built
    // with it).
    mutable std::mutex m_mutex;
    std::unique_ptr<Skin> m_pending;
    int m_generations = 0;
};

namespace SkinPreviewFiles {
// Generates the skin script of skin and writes it and its pictures into folder; false when a
// file could not be written (*problem says which). The worker's generation, for the benchmark.
bool write(Skin* skin, const QString& folder, QString* problem);
} // namespace SkinPreviewFiles
