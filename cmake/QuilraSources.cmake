# Source discovery: every .cpp under a folder belongs to that folder's library,
# so a new file needs no edit here.
function(quilra_glob_sources out_var dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp" "${CMAKE_SOURCE_DIR}/${dir}/*.h")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER found EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${ex}(/|$)")
  endforeach()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# Qt resources of the App: every file under assets/ becomes ":/assets/<path>", except
# assets/linux/ (the desktop entry, installed beside the program instead).
function(quilra_add_assets target)
  file(GLOB_RECURSE assets CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/assets/*")
  list(FILTER assets EXCLUDE REGEX "(^|/)\\.")
  list(FILTER assets EXCLUDE REGEX "^assets/linux/")
  if(assets)
    qt_add_resources(${target} quilra_assets PREFIX "/" BASE "${CMAKE_SOURCE_DIR}" FILES ${assets})
  endif()
endfunction()
