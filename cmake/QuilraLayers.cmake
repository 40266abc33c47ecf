# One static library per layer, linked in the allowed direction only:
#
#   platform <- domain <- overlay, data, widgets <- features <- app;   platform <- host
#
# The palette, style, text scale and breakpoints (src/app/theme*.*, src/app/text_scale.*,
# src/app/layout.*) belong to the widgets layer: every screen draws with them, while the rest
# of src/app (the shell) uses features.
# The RAW preview access (src/data/raw_preview.*, src/data/platform_raw_decode.*) is its own
# small library beneath domain, because a photo reads its viewable bytes and the renderer
# finds embedded previews through it; those two include edges are allowed by file below.
#
# Libraries cannot stop an include of a header from a higher layer (all headers share the
# src/ include root), so the build also runs quilra_check_layers over every source: a
# wrong-way include fails the build with the file, the line and the rule.

set(QUILRA_LAYER_RULES
  "platform:platform"
  "data_raw:platform,data_raw"
  "domain:platform,domain"
  "overlay:platform,domain,overlay"
  "data:platform,data_raw,domain,data"
  "widgets:platform,domain,widgets"
  "features:platform,data_raw,domain,overlay,data,widgets,features"
  "app:platform,data_raw,domain,overlay,data,widgets,features,app"
  "host:platform,host")
set(QUILRA_LAYER_EXCEPTIONS
  "src/domain/photo_item.cpp:data/raw_preview.h"
  "src/domain/photo_item.cpp:data/platform_raw_decode.h"
  "src/overlay/overlay_renderer.cpp:data/raw_preview.h")

function(quilra_add_layer_check)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}"
       "${CMAKE_SOURCE_DIR}/src/*.cpp" "${CMAKE_SOURCE_DIR}/src/*.h"
       "${CMAKE_SOURCE_DIR}/host/*.cpp" "${CMAKE_SOURCE_DIR}/host/*.h")
  set(stamp "${CMAKE_BINARY_DIR}/layer_check.stamp")
  list(TRANSFORM sources PREPEND "${CMAKE_SOURCE_DIR}/" OUTPUT_VARIABLE deps)
  string(REPLACE ";" "|" rules "${QUILRA_LAYER_RULES}")
  string(REPLACE ";" "|" exceptions "${QUILRA_LAYER_EXCEPTIONS}")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" "-DROOT=${CMAKE_SOURCE_DIR}" "-DRULES=${rules}" "-DEXCEPTIONS=${exceptions}"
            "-DSTAMP=${stamp}" -P "${CMAKE_SOURCE_DIR}/cmake/QuilraLayerCheck.cmake"
    DEPENDS ${deps} "${CMAKE_SOURCE_DIR}/cmake/QuilraLayerCheck.cmake" "${CMAKE_SOURCE_DIR}/cmake/QuilraLayers.cmake"
    COMMENT "Checking include directions between layers"
    VERBATIM)
  add_custom_target(quilra_layer_check ALL DEPENDS "${stamp}")
endfunction()

# The layer of a source path relative to the repository root.
function(quilra_layer_of out path)
  if(path MATCHES "^src/app/(theme[a-z_]*|layout|text_scale)\\.(h|cpp)$")
    set(layer widgets)
  elseif(path MATCHES "^src/data/(raw_preview|platform_raw_decode)\\.(h|cpp)$")
    set(layer data_raw)
  elseif(path MATCHES "^src/(platform|domain|overlay|data|widgets|features|app)/")
    set(layer "${CMAKE_MATCH_1}")
  elseif(path MATCHES "^src/app_entry\\.cpp$")
    set(layer app)
  elseif(path MATCHES "^host/")
    set(layer host)
  else()
    set(layer "")
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()
