// How much longer the same work takes in the build at hand than in an optimised build. The
// sanitizer presets (asan, tsan) build without optimisation and check every access to memory, so
// a test's rounds take several times as long there, and longer still on a loaded 2-core machine.
// A test that does heavy work in rounds scales the work of a round and the limits of its waits by
// this factor, so that it fits ctest's time in every build and a hang still ends in a failure of
// the test's own that says where.
#pragma once

namespace BuildPace {

// Clang tells its sanitisers by __has_feature, GCC by macros of their own.
#if defined(__has_feature)
#define STUDIO_HAS_FEATURE(feature) __has_feature(feature)
#else
#define STUDIO_HAS_FEATURE(feature) 0
#endif

constexpr bool addressSanitized()
{
#if defined(__SANITIZE_ADDRESS__) || STUDIO_HAS_FEATURE(address_sanitizer)
    return true;
#else
    return false;
#endif
}

constexpr bool threadSanitized()
{
#if defined(__SANITIZE_THREAD__) || STUDIO_HAS_FEATURE(thread_sanitizer)
    return true;
#else
    return false;
#endif
}

constexpr bool sanitized()
{
    return addressSanitized() || threadSanitized();
}

constexpr bool optimised()
{
#if defined(__OPTIMIZE__)
    return true;
#else
    return false;
#endif
}

// The factor of this build's time over an optimised build's for the same work of our code, as
// measured with the window tests: a sanitised unoptimised build some six times, an unoptimised one
// twice.
constexpr int slowdown()
{
    return (sanitized() ? 3 : 1) * (optimised() ? 1 : 2);
}

// A limit of optimisedMs in an optimised build, in this build.
constexpr int limitMs(int optimisedMs)
{
    return optimisedMs * slowdown();
}

} // namespace BuildPace
