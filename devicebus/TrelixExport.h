#pragma once

// The bus library is a shared library; its classes are its interface.
#define TRELIX_EXPORT __attribute__((visibility("default")))
