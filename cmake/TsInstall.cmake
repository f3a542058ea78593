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
include(GNUInstallDirs)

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
