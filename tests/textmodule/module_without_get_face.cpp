// A text module that exports dllInitFace but not dllGetFace, for the
// loader's refusal of a module whose entry points are incomplete.
#include "textmodule/face_entry_points.h"

void dllInitFace(const char* /*programPath*/) {}
