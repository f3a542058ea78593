#include "MenuText.h"

// The string tables are not in this build yet: every key stands for itself.
ustring MenuText(const char* key) { return ustring(key); }
