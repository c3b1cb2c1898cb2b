// The logging category of the skin model, "spindora.skin": its code logs through qCDebug, qCInfo,
// qCWarning and qCCritical with lcSkin, never through the uncategorised qDebug() and friends.
// Debug messages are off unless the rules turn them on, as
// QT_LOGGING_RULES="spindora.skin.debug=true", or "spindora.*.debug=true" for every library.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSkin)
