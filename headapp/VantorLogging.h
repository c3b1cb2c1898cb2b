// The program's log category: QT_LOGGING_RULES="vantormodular.debug=true" shows its debug lines.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcVantorModular)
