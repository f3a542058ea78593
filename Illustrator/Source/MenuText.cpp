/*
 * Looks up a menu item's shown text in the "Illustrator" string table.
 */
#include "MenuText.h"

#include "utils/ustring_load.h"

ustring MenuText(const char* key) { return ustring_load(key, "Illustrator"); }
