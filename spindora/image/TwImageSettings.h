// The application settings the image engine reads, read through one lock.
//
// The engine reads its settings on whatever thread it runs on: workers pick their resampling
// filter, and the processing chain decodes pictures on loader threads, where the readers consult
// their settings. QSettings objects may be used on several threads at once, but the store they
// share is guarded inside Qt, where the thread sanitiser cannot see it, so every such read would
// be reported as a race; one lock around the engine's reads makes the hand-over visible. A read
// takes microseconds and happens once per picture or operation.
#pragma once

#include <QString>
#include <QVariant>

QVariant imageSetting(const QString& key, const QVariant& defaultValue = QVariant());
