// How the address sanitiser records the stack of each allocation in a child process: by frame
// pointers (the fast unwinder, its default) or from the unwind tables (whole stacks). The fast
// unwinder stops, or goes astray, in libraries built without frame pointers, as most of the
// system's are; the leak suppressions match a leak by any frame of its stack.
#pragma once

#include "BuildPace.h"

#include <QProcessEnvironment>
#include <QString>

namespace AllocationStacks {

// The child records whole stacks, or those of the fast unwinder, whatever else ASAN_OPTIONS holds.
inline void recordWholeStacks(QProcessEnvironment* environment, bool whole)
{
    const QString options = environment->value(QStringLiteral("ASAN_OPTIONS"));
    environment->insert(QStringLiteral("ASAN_OPTIONS"), options + (options.isEmpty() ? QString() : QStringLiteral(":"))
                                                            + QStringLiteral("fast_unwind_on_malloc=%1").arg(whole ? 0 : 1));
}

} // namespace AllocationStacks
