// What every benchmark of the image engine prints and uses, so that its figures can be read
// across machines: the processors and threads each side used, the load of the machine, and the
// measured cost of first touching fresh memory against rewriting memory in use (on some virtual
// machines the first touch of a page costs 10 us, on others 0.1 us, and a program that makes a
// fresh picture per operation pays it for every picture); and libvips opened at run time
// (libvips.so.42 of the Debian package libvips42, no headers needed), to compare in the same
// process, on the same picture in memory, with the same number of threads.
#pragma once

#include "spindora/core/CheckedSaveFile.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageThread.h"
#include "spindora/image/TwProcessorCount.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <random>
#include <thread>
#include <type_traits>
#include <vector>

#include <dlfcn.h>
#include <sys/mman.h>

namespace TwBench {

// The image engine logs its steps and times on the debug channel; a benchmark's table is enough,
// so only warnings and worse reach stderr.
inline void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Peak resident memory of this process in kB (VmHWM: since its exec, or since /proc/self/clear_refs
// was last given "5"), or -1 where the kernel does not tell.
inline long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The first three numbers of /proc/loadavg: other work on the machine makes the times noisy.
inline QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("unknown");
    const QList<QByteArray> parts = file.readAll().split(' ');
    return parts.size() >= 3 ? parts[0] + ' ' + parts[1] + ' ' + parts[2] : QByteArray("unknown");
}

struct MemoryTouchCost {
    double firstTouchMicrosecondsPerPage = 0.0;  // writing fresh pages, the kernel's page faults
    double rewriteMicrosecondsPerPage = 0.0;     // writing the same pages again
    double firstTouchMsPer96Mb() const { return firstTouchMicrosecondsPerPage * 24576 / 1000.0; }
    double rewriteMsPer96Mb() const { return rewriteMicrosecondsPerPage * 24576 / 1000.0; }
};

// Writes one byte into every page of 96 MB of fresh memory, then into the same pages again;
// the better of three tries each.
inline MemoryTouchCost measureMemoryTouchCost()
{
    constexpr size_t bytes = size_t(96) << 20;
    constexpr size_t page = 4096;
    MemoryTouchCost cost;
    cost.firstTouchMicrosecondsPerPage = 1e300;
    cost.rewriteMicrosecondsPerPage = 1e300;
    for (int attempt = 0; attempt < 3; ++attempt) {
        void* memory =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return MemoryTouchCost();
        volatile char* p = static_cast<volatile char*>(memory);
        for (int pass = 0; pass < 2; ++pass) {
            QElapsedTimer timer;
            timer.start();
            for (size_t i = 0; i < bytes; i += page)
                p[i] = char(i + pass);
            const double us = double(timer.nsecsElapsed()) / 1e3 / double(bytes / page);
            double& best =
                pass == 0 ? cost.firstTouchMicrosecondsPerPage : cost.rewriteMicrosecondsPerPage;
            best = std::min(best, us);
        }
        munmap(memory, bytes);
    }
    return cost;
}

// The lines every benchmark starts with: the machine, the threads of each side (ours and
// theirs, or only ours when theirs is null), and the cost of fresh memory.
inline void printMachine(int ourThreads, const char* theirs, int theirThreads)
{
    const MemoryTouchCost touch = measureMemoryTouchCost();
    std::printf("machine: %d processors usable by this process (affinity and cgroup quota); load "
                "average %s\n",
                usableProcessorCount(), loadAverage().constData());
    std::printf("threads: ours %d", ourThreads);
    if (theirs)
        std::printf(", %s %d", theirs, theirThreads);
    std::printf("\n");
    std::printf("memory: first touch of fresh memory %.2f us a page (%.0f ms per 96 MB), "
                "rewriting memory in use %.3f us a page (%.1f ms per 96 MB)\n",
                touch.firstTouchMicrosecondsPerPage, touch.firstTouchMsPer96Mb(),
                touch.rewriteMicrosecondsPerPage, touch.rewriteMsPer96Mb());
    std::fflush(stdout);
}

// libvips, opened at run time. Images are VipsImage pointers, kept opaque.
class Vips {
public:
    using Image = void*;
    enum Format { Uchar = 0, Float = 6 };
    enum Kernel { Nearest = 0, Linear = 1, Cubic = 2, Mitchell = 3, Lanczos2 = 4, Lanczos3 = 5 };
    enum Precision { Integer = 0, FloatPrecision = 1 };
    enum Interpretation { Srgb = 22 };

    // A 4-band 8-bit image over the RGBA pixels at data (not copied), marked as sRGB so that
    // colour operations know what it holds; null on failure.
    Image wrapRgba(const void* data, int width, int height)
    {
        Image memory = newFromMemory(data, size_t(width) * size_t(height) * 4, width, height, 4,
                                     Uchar);
        if (!memory)
            return nullptr;
        Image marked = nullptr;
        const int result = copy(memory, &marked, "interpretation", int(Srgb), nullptr);
        unref(memory);
        return result == 0 ? marked : nullptr;
    }

    Vips()
    {
        m_vips = dlopen("libvips.so.42", RTLD_NOW | RTLD_GLOBAL);
        m_gobject = dlopen("libgobject-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
        m_glib = dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
        if (!m_vips || !m_gobject || !m_glib)
            return;
        bool all = true;
        const auto get = [&](void* library, const char* name, auto& function) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                dlsym(library, name));
            all = all && function;
        };
        get(m_vips, "vips_init", init);
        get(m_vips, "vips_version_string", versionString);
        get(m_vips, "vips_concurrency_set", concurrencySet);
        get(m_vips, "vips_concurrency_get", concurrencyGet);
        get(m_vips, "vips_cache_set_max", cacheSetMax);
        get(m_vips, "vips_error_buffer", errorBuffer);
        get(m_vips, "vips_image_new_from_memory", newFromMemory);
        get(m_vips, "vips_image_new_matrix_from_array", newMatrixFromArray);
        get(m_vips, "vips_image_write_to_memory", writeToMemory);
        get(m_vips, "vips_image_write", write);
        get(m_vips, "vips_resize", resize);
        get(m_vips, "vips_sharpen", sharpen);
        get(m_vips, "vips_maplut", maplut);
        get(m_vips, "vips_convsep", convsep);
        get(m_vips, "vips_linear1", linear1);
        get(m_vips, "vips_add", add);
        get(m_vips, "vips_pow_const1", powConst1);
        get(m_vips, "vips_cast", cast);
        get(m_vips, "vips_copy", copy);
        get(m_gobject, "g_object_unref", unref);
        get(m_glib, "g_free", gfree);
        m_ok = all && init("bench") == 0;
        if (m_ok)
            cacheSetMax(0);  // every run computes anew
    }
    Vips(const Vips&) = delete;
    Vips& operator=(const Vips&) = delete;

    bool ok() const { return m_ok; }

    int (*init)(const char*) = nullptr;
    const char* (*versionString)() = nullptr;
    void (*concurrencySet)(int) = nullptr;
    int (*concurrencyGet)() = nullptr;
    void (*cacheSetMax)(int) = nullptr;
    const char* (*errorBuffer)() = nullptr;
    Image (*newFromMemory)(const void*, size_t, int, int, int, int) = nullptr;
    Image (*newMatrixFromArray)(int, int, const double*, int) = nullptr;
    void* (*writeToMemory)(Image, size_t*) = nullptr;
    int (*write)(Image, Image) = nullptr;
    int (*resize)(Image, Image*, double, ...) = nullptr;
    int (*sharpen)(Image, Image*, ...) = nullptr;
    int (*maplut)(Image, Image*, Image, ...) = nullptr;
    int (*convsep)(Image, Image*, Image, ...) = nullptr;
    int (*linear1)(Image, Image*, double, double, ...) = nullptr;
    int (*add)(Image, Image, Image*, ...) = nullptr;
    int (*powConst1)(Image, Image*, double, ...) = nullptr;
    int (*cast)(Image, Image*, int, ...) = nullptr;
    int (*copy)(Image, Image*, ...) = nullptr;
    void (*unref)(void*) = nullptr;
    void (*gfree)(void*) = nullptr;

private:
    void* m_vips = nullptr;
    void* m_gobject = nullptr;
    void* m_glib = nullptr;
    bool m_ok = false;
};

// Unreferences the images of one pipeline when it ends.
class VipsImages {
public:
    explicit VipsImages(Vips& vips)
        : m_vips(vips)
    {
    }
    ~VipsImages()
    {
        for (auto it = m_images.rbegin(); it != m_images.rend(); ++it) {
            if (*it)
                m_vips.unref(*it);
        }
    }
    VipsImages(const VipsImages&) = delete;
    VipsImages& operator=(const VipsImages&) = delete;
    // A slot for the output of an operation; null until the operation fills it. Stays valid
    // while further slots are made.
    Vips::Image* slot()
    {
        m_images.push_back(nullptr);
        return &m_images.back();
    }
    Vips::Image keep(Vips::Image image)
    {
        m_images.push_back(image);
        return image;
    }

private:
    Vips& m_vips;
    std::deque<Vips::Image> m_images;
};

// --- Input pictures and child reports --------------------------------------------------------
// Pixel rows [y0, y1) of picture `index`: a diagonal gradient, rings around the middle whose
// phase turns with the index (an object on a turntable), a checker pattern and noise, so that
// neither the JPEG coder nor the filters meet flat areas.
inline void paintRows(TwImage* image, int index, int y0, int y1)
{
    std::minstd_rand random(unsigned(index * 7919 + y0 + 1));
    const int width = image->width();
    const int height = image->height();
    const int cx = width / 2 + (index % 6) * 40;
    const int cy = height / 2;
    for (int y = y0; y < y1; ++y) {
        uchar* p = image->scanLine(y);
        const qint64 dy = y - cy;
        for (int x = 0; x < width; ++x, p += 4) {
            const qint64 dx = x - cx;
            const int ring = int(((dx * dx + dy * dy) >> 11) + index * 3) & 63;
            const int checker = ((x / 97 + y / 61) & 1) * 30;
            const int noise = int(random() % 17) - 8;
            const int r = x * 200 / width + ring;
            const int g = y * 200 / height + (63 - ring) / 2 + checker / 2;
            const int b = 180 - r / 2 + checker;
            p[0] = uchar(std::clamp(r + noise, 0, 255));
            p[1] = uchar(std::clamp(g - noise, 0, 255));
            p[2] = uchar(std::clamp(b + noise / 2, 0, 255));
            p[3] = 255;
        }
    }
}

// The value after "key " on a line of a child's report, or empty.
inline QByteArray valueOf(const QByteArray& output, const QByteArray& key)
{
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith(key + ' '))
            return line.mid(key.size() + 1).trimmed();
    }
    return QByteArray();
}

// Paints, on every processor, the turntable pictures 0 to count - 1 that the cache folder lacks
// and saves them as pathOf(i) names them with that quality. The pictures are made again when
// version.txt in the folder does not hold `version`. False when one cannot be written.
template <class PathOf>
bool prepareTurntablePictures(const QString& cache, int count, int width, int height, int quality,
                              const QByteArray& version, PathOf pathOf)
{
    QDir().mkpath(cache);
    const QString versionFile = QDir(cache).filePath(QStringLiteral("version.txt"));
    QFile versionIn(versionFile);
    const bool current = versionIn.open(QIODevice::ReadOnly) && versionIn.readAll() == version;
    versionIn.close();
    QElapsedTimer timer;
    timer.start();
    int made = 0;
    for (int i = 0; i < count; ++i) {
        const QString path = pathOf(i);
        if (current && QFileInfo(path).size() > 0)
            continue;
        TwImage picture(width, height, 1, 0, 0, 0, -1);
        if (picture.isEmpty())
            return false;
        const int workers = std::max(1, int(std::thread::hardware_concurrency()));
        std::vector<std::thread> threads;
        for (int k = 0; k < workers; ++k)
            threads.emplace_back(paintRows, &picture, i, height * k / workers, height * (k + 1) / workers);
        for (std::thread& thread : threads)
            thread.join();
        if (!picture.save(path, nullptr, quality)) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(picture.errorString()));
            return false;
        }
        ++made;
    }
    if (made > 0)
        std::printf("made %d pictures in %s (%.1f s)\n", made, qPrintable(cache), timer.elapsed() / 1000.0);
    if (!current) {
        QString problem;
        if (!CheckedSaveFile::writeFile(versionFile, version, &problem)) {
            std::fprintf(stderr, "%s\n", qPrintable(problem));
            return false;
        }
    }
    return true;
}

}  // namespace TwBench
