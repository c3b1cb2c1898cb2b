#pragma once

// The platform layer is a shared library; the classes and functions its headers mark with this
// are its interface, everything else stays hidden.
#define PLATFORM_EXPORT __attribute__((visibility("default")))
