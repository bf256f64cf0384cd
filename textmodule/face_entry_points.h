#pragma once

// What the text module and the program agree on: the two entry points the
// program binds by name, and the size of the table the module hands over.

#ifdef _WIN32
#define QUENRIFT_MODULE_EXPORT __declspec(dllexport)
#else
#define QUENRIFT_MODULE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Chooses the language from the system's locale; call once before
// dllGetFace. The program's path plays no part in the choice.
QUENRIFT_MODULE_EXPORT void dllInitFace(const char* programPath);

// Writes the address of the chosen table of text slots and of its font name.
QUENRIFT_MODULE_EXPORT void dllGetFace(const char* const** table, const char** fontName);

}

namespace quenrift {

inline constexpr int kTextSlotCount = 80;

inline constexpr char kInitFaceName[] = "dllInitFace";
inline constexpr char kGetFaceName[] = "dllGetFace";
using InitFaceEntry = decltype(&dllInitFace);
using GetFaceEntry = decltype(&dllGetFace);

}  // namespace quenrift
