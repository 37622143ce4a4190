// File: VELMORA_EXPORT, the mark of what the library offers its callers.
//
// A shared build of the library hides every symbol but those marked here (its
// public classes and functions), so that its internals can change without
// breaking programs linked against it. A static build needs no mark; the
// attribute does no harm there.
#pragma once

#if defined(_WIN32) && defined(VELMORA_SHARED)
#if defined(VELMORA_BUILDING_LIBRARY)
#define VELMORA_EXPORT __declspec(dllexport)
#else
#define VELMORA_EXPORT __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define VELMORA_EXPORT __attribute__((visibility("default")))
#else
#define VELMORA_EXPORT
#endif
