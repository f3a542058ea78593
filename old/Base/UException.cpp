/*
 * Defines UException's destructor out of line; it does nothing beyond the default.
 */
#include "Base/UException.h"

UException::~UException() = default;
