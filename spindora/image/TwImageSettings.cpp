/*
 * Looks a key up in a temporary QSettings while one function-local mutex is held.
 */
#include "spindora/image/TwImageSettings.h"

#include <QSettings>

#include <mutex>

QVariant imageSetting(const QString& key, const QVariant& defaultValue)
{
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    return QSettings().value(key, defaultValue);
}
