# The App's fonts: the caption typefaces and the theme's Inter, embedded as Qt resources
# under ":/fonts/" so that the App finds them wherever it runs. Every file there is
# registered with the font database at start-up.
#
# Debian's packages ship full character sets. The npm packages ship one file per subset;
# their latin and latin-ext files carry the same family name, and the font database would
# use only one of them, so the two are merged into one font at build time. Their .woff2
# files register under wrong family names with this FreeType, so the .woff files are used.

set(QUILRA_DEBIAN_FONTS
  /usr/share/fonts/opentype/inter/Inter-Regular.otf
  /usr/share/fonts/opentype/inter/Inter-Medium.otf
  /usr/share/fonts/opentype/inter/Inter-SemiBold.otf
  /usr/share/fonts/opentype/inter/Inter-Bold.otf
  /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf
  /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf
  /usr/share/fonts/opentype/roboto/slab/RobotoSlab-Regular.otf
  /usr/share/fonts/truetype/lato/Lato-Regular.ttf
  /usr/share/fonts/truetype/lato/Lato-Medium.ttf
  /usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf
  /usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Medium.ttf)

set(QUILRA_NPM_FONT_PACKAGES source-sans-3 montserrat oswald merriweather)

function(quilra_add_fonts target)
  set(missing "")
  set(files "")
  foreach(font IN LISTS QUILRA_DEBIAN_FONTS)
    if(NOT EXISTS "${font}")
      list(APPEND missing "${font}")
    endif()
    get_filename_component(name "${font}" NAME)
    set_source_files_properties("${font}" PROPERTIES QT_RESOURCE_ALIAS "fonts/${name}")
    list(APPEND files "${font}")
  endforeach()

  # Debian's fontTools, whatever python3 comes first on PATH.
  find_program(QUILRA_FONTTOOLS_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(QUILRA_FONTTOOLS_PYTHON)
    execute_process(COMMAND "${QUILRA_FONTTOOLS_PYTHON}" -c "import fontTools.merge"
                    RESULT_VARIABLE fonttools_rc OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(NOT QUILRA_FONTTOOLS_PYTHON OR NOT fonttools_rc EQUAL 0)
    list(APPEND missing "python3-fonttools (/usr/bin/python3 -m fontTools.merge)")
  endif()

  set(out_dir "${CMAKE_BINARY_DIR}/fonts")
  file(MAKE_DIRECTORY "${out_dir}")
  foreach(pkg IN LISTS QUILRA_NPM_FONT_PACKAGES)
    set(subsets "")
    foreach(subset latin latin-ext)
      set(src "${QUILRA_NPM_FONTS_DIR}/${pkg}/files/${pkg}-${subset}-400-normal.woff")
      if(NOT EXISTS "${src}")
        list(APPEND missing "${src}")
      endif()
      list(APPEND subsets "${src}")
    endforeach()
    set(merged "${out_dir}/${pkg}-400.ttf")
    add_custom_command(OUTPUT "${merged}"
      COMMAND "${QUILRA_FONTTOOLS_PYTHON}" -m fontTools.merge "--output-file=${merged}" ${subsets}
      DEPENDS ${subsets}
      COMMENT "Merging the latin subsets of ${pkg}"
      VERBATIM)
    set_source_files_properties("${merged}" PROPERTIES GENERATED TRUE QT_RESOURCE_ALIAS "fonts/${pkg}-400.ttf")
    list(APPEND files "${merged}")
  endforeach()

  if(missing)
    list(JOIN missing "\n  " missing_text)
    message(FATAL_ERROR "Font files are missing (run scripts/install-deps.sh):\n  ${missing_text}")
  endif()
  qt_add_resources(${target} quilra_fonts PREFIX "/" FILES ${files})
endfunction()
