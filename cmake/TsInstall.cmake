# cmake --install: the product under a prefix.
#   bin/                  tessaline-host, tessaline-desk, tessaline and the
#                         plug-in module TSIllustrator.so, side by side as in
#                         the build's bin/
#   bin/Resources/        the string tables, beside the programs that look
#                         them up
#   lib/                  libtsplatform.so, the one platform library
#   share/tessaline/      the sample job and the round-trip script
# Installed programs find the platform library through their RPATH
# ($ORIGIN/../lib), so the prefix can be moved as a whole.
#
# On Windows one folder holds everything, as a plug-in folder of the host
# would: the module TSIllustrator.aip, tessaline-host.exe, tessaline-desk.exe,
# tessaline.exe and Resources/ directly under the prefix. The programs and the
# module are linked statically: no DLL is needed beside them.
include(GNUInstallDirs)

if(WIN32)
  foreach(target tessaline-host tessaline-desk tessaline TSIllustrator)
    if(TARGET ${target})
      install(TARGETS ${target} RUNTIME DESTINATION . LIBRARY DESTINATION .)
    endif()
  endforeach()
  install(DIRECTORY ${TS_BIN_DIR}/Resources/ DESTINATION Resources)
  return()
endif()

set(TS_INSTALL_PROGRAMS tessaline-host tessaline-desk tessaline)
foreach(target ${TS_INSTALL_PROGRAMS} TSIllustrator)
  if(TARGET ${target})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
                              LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(TARGETS tsplatform LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${TS_BIN_DIR}/Resources/ DESTINATION ${CMAKE_INSTALL_BINDIR}/Resources)
install(FILES ${CMAKE_SOURCE_DIR}/examples/sample-job.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tessaline/examples)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/roundtrip.sh DESTINATION ${CMAKE_INSTALL_DATADIR}/tessaline)
