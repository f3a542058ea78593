# Small helpers so that adding a unit, a test or a fuzz target needs no
# edit of a CMakeLists: each folder globs its own files.

# ts_glob_sources(<out-var> <dir>): the .cpp files directly in <dir>.
function(ts_glob_sources out dir)
  file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# ts_test_program(<out-var> <test>): the test program that holds the test
# file <test>_test.cpp (tests/CMakeLists.txt records it), or "" when that file
# is not built here; for adding libraries, include folders or dependencies.
function(ts_test_program out test)
  get_property(program GLOBAL PROPERTY ts_test_program_of_${test})
  set(${out} "${program}" PARENT_SCOPE)
endfunction()

# ts_pipl_resource(<rc-out-var> <name> <header> <list>): on Windows, a module's
# property list is the resource "PIPL" 16000 (U.S. English). A small program
# of the build machine (Illustrator/Source/PropertyListWriter) writes the
# bytes of the constant <list> from <header> (the same bytes the POSIX build
# puts in its section) to <name>-pipl.bin; the resource script that embeds
# them is returned in <rc-out-var>, and a target <name>_pipl makes the bytes.
function(ts_pipl_resource out name header list)
  find_program(TS_BUILD_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  get_filename_component(header_dir ${header} DIRECTORY)
  get_filename_component(header_name ${header} NAME)
  set(writer ${CMAKE_CURRENT_BINARY_DIR}/write-${name}-pipl)
  set(bin ${CMAKE_CURRENT_BINARY_DIR}/${name}-pipl.bin)
  set(source ${CMAKE_SOURCE_DIR}/Illustrator/Source/PropertyListWriter/WritePropertyList.cpp)
  add_custom_command(
    OUTPUT ${bin}
    COMMAND ${TS_BUILD_CXX} -std=c++20 -Wall -Wextra -Werror -I${header_dir}
            -I${CMAKE_SOURCE_DIR}/Illustrator/Host "-DTS_PIPL_HEADER=\"${header_name}\""
            -DTS_PIPL_LIST=${list} ${source} -o ${writer}
    COMMAND ${writer} ${bin}
    DEPENDS ${source} ${header} ${CMAKE_SOURCE_DIR}/Illustrator/Host/PropertyList.h
    COMMENT "Writing the property list of ${name} (${name}-pipl.bin)"
    VERBATIM)
  add_custom_target(${name}_pipl DEPENDS ${bin})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
  file(WRITE ${rc}.in "16000 PIPL LANGUAGE 9, 1 \"@bin@\"\n")
  configure_file(${rc}.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${bin})
  set(${out} ${rc} PARENT_SCOPE)
endfunction()
