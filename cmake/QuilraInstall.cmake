# Installation: the program, its RAW worker and the App library side by side (the program
# loads both only from its own folder), a command on the PATH, the desktop entry and the
# application icon.
include(GNUInstallDirs)

set(QUILRA_INSTALL_APPDIR "${CMAKE_INSTALL_LIBDIR}/quilra-zq-studio")

install(TARGETS quilra-zq-studio quilra-raw-worker RUNTIME DESTINATION "${QUILRA_INSTALL_APPDIR}")
install(TARGETS App LIBRARY DESTINATION "${QUILRA_INSTALL_APPDIR}")
install(CODE "
  set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quilra-zq-studio\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(RELATIVE_PATH target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\"
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUILRA_INSTALL_APPDIR}/quilra-zq-studio\")
  message(STATUS \"Installing: \${link} -> \${target}\")
  file(CREATE_LINK \"\${target}\" \"\${link}\" SYMBOLIC)
")
install(FILES assets/linux/quilra-zq-studio.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES assets/icons/quilra-zq-studio.png
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps")
install(FILES assets/icons/quilra-zq-studio.svg
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
