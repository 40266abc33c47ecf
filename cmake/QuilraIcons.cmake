# The screens' one icon set: Material icons from the npm package installed by
# scripts/install-deps.sh. Only the icons named here are embedded, as
# ":/icons/outlined/<name>.svg" and ":/icons/filled/<name>.svg".
# Keep the list sorted; add a name when a screen starts using it.
set(QUILRA_ICONS
  add
  add_photo_alternate
  apps
  arrow_back
  arrow_drop_down
  arrow_upward
  auto_awesome
  broken_image
  bug_report
  check
  checklist
  chevron_left
  chevron_right
  close
  coffee
  collections
  colorize
  crop_free
  data_object
  delete
  download
  edit
  expand_more
  filter_center_focus
  filter_list
  fit_screen
  folder
  folder_off
  folder_open
  fullscreen
  fullscreen_exit
  help_outline
  hourglass_empty
  image
  info
  ios_share
  language
  light_mode
  lightbulb
  mail
  more_horiz
  more_vert
  notes
  open_in_new
  palette
  photo_camera
  photo_library
  privacy_tip
  raw_on
  refresh
  remove
  restart_alt
  show_chart
  sort
  tonality
  tune
  visibility
  water_drop)

set(QUILRA_ICONS_DIR "${CMAKE_SOURCE_DIR}/third_party/npm-icons/node_modules/@material-design-icons/svg"
    CACHE PATH "Folder of the @material-design-icons/svg package installed by scripts/install-deps.sh")

function(quilra_add_icons target)
  set(files "")
  set(missing "")
  foreach(name IN LISTS QUILRA_ICONS)
    foreach(style outlined filled)
      set(src "${QUILRA_ICONS_DIR}/${style}/${name}.svg")
      if(NOT EXISTS "${src}")
        list(APPEND missing "${src}")
      endif()
      set_source_files_properties("${src}" PROPERTIES QT_RESOURCE_ALIAS "icons/${style}/${name}.svg")
      list(APPEND files "${src}")
    endforeach()
  endforeach()
  if(missing)
    list(JOIN missing "\n  " missing_text)
    message(FATAL_ERROR "Icons missing (run scripts/install-deps.sh):\n  ${missing_text}")
  endif()
  qt_add_resources(${target} quilra_icons PREFIX "/" FILES ${files})
endfunction()
