#pragma once

// The settings library is a shared library; its classes and its version function are its
// interface, everything else stays hidden.
#define VANTORSETTINGS_EXPORT __attribute__((visibility("default")))
