// How much longer the same work takes in the build at hand than in an optimised build. The
// sanitizer presets (asan, tsan) build without optimisation and check every access to memory, so
// a test's rounds take several times as long there, and longer still on a loaded 2-core machine.
// A test that does heavy work in rounds scales the work of a round and the limits of its waits by
// this factor, so that it fits ctest's time in every build and a hang still ends in a failure of
// the test's own that says where.
#pragma once

namespace BuildPace {

constexpr bool sanitized()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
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
