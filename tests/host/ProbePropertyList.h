// The probe module's plug-in property list (layout in PropertyList.h): the
// one source of its bytes, for the ELF section (DocProbe.cpp) and for the
// Windows resource (ts_pipl_resource in cmake/TsTargets.cmake).
#pragma once

#include "PropertyList.h"

inline constexpr auto kProbePropertyList = hostpl::PluginPropertyList("DocProbe");
