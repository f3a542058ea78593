// The shown text of a menu item: the localised text for `key` in the string
// table "Illustrator", or the key itself when the table lacks it.
#pragma once

#include "utils/ustring.h"

ustring MenuText(const char* key);
