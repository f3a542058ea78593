# Small helpers so that adding a unit, a test or a fuzz target needs no
# edit of a CMakeLists: each folder globs its own files.

# ts_glob_sources(<out-var> <dir>): the .cpp files directly in <dir>.
function(ts_glob_sources out dir)
  file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${out} ${found} PARENT_SCOPE)
endfunction()
