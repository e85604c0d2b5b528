# What `cmake --install` lays out under the prefix: the service's folder with its
# data beside kalvexsvc, the tools in bin/, and, when it is built, the desktop
# program's folder with Data/ and its help pages, a bin/ link, the menu entry and
# the icon. Every program finds its files beside itself, so nothing installed
# names the build tree. systemd units are written by `kalvexsvc -INSTALL`, not here.
set(KALVEX_INSTALL_SERVICE_DIR lib/kalvex)
set(KALVEX_INSTALL_DESKTOP_DIR lib/kalvex/desktop)
set(kalvex_install_sources ${PROJECT_SOURCE_DIR}/forms/install)

function(kalvex_install_service)
  install(TARGETS kalvexsvc RUNTIME DESTINATION ${KALVEX_INSTALL_SERVICE_DIR})
  install(FILES ${CMAKE_BINARY_DIR}/data/smartattributes.dat
          DESTINATION ${KALVEX_INSTALL_SERVICE_DIR})
  kalvex_service_data_folders(folders)
  foreach(folder IN LISTS folders)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/${folder}
            DESTINATION ${KALVEX_INSTALL_SERVICE_DIR}/data)
  endforeach()
endfunction()

function(kalvex_install_tools)
  foreach(tool IN ITEMS kalvexreg kalvexdrives kalvexpwdigest)
    if(TARGET ${tool})
      install(TARGETS ${tool} RUNTIME DESTINATION bin)
    endif()
  endforeach()
endfunction()

function(kalvex_install_desktop)
  install(TARGETS TELMORA_KALVEX RUNTIME DESTINATION ${KALVEX_INSTALL_DESKTOP_DIR})
  # The notification window's browser view, loaded from beside the program, and the
  # check it runs first.
  install(TARGETS kalvex_browser_view LIBRARY DESTINATION ${KALVEX_INSTALL_DESKTOP_DIR})
  install(TARGETS kalvex_browser_check RUNTIME DESTINATION ${KALVEX_INSTALL_DESKTOP_DIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/desktop/
          DESTINATION ${KALVEX_INSTALL_DESKTOP_DIR}/Data)
  # The windows' translations, built beside the laid-out data (forms/layout.cmake).
  install(DIRECTORY ${PROJECT_BINARY_DIR}/forms/Data/ DESTINATION ${KALVEX_INSTALL_DESKTOP_DIR}/Data
          FILES_MATCHING PATTERN "*.qm")
  kalvex_desktop_help_pages(help_pages)
  if(help_pages)
    install(FILES ${help_pages} DESTINATION ${KALVEX_INSTALL_DESKTOP_DIR})
  endif()
  # A relative link, so that the prefix can be moved (and DESTDIR staging works).
  file(RELATIVE_PATH link_target /prefix/bin /prefix/${KALVEX_INSTALL_DESKTOP_DIR}/TELMORA_KALVEX)
  install(CODE "
    set(installed \"\${CMAKE_INSTALL_PREFIX}/bin/TELMORA_KALVEX\")
    set(link \"\$ENV{DESTDIR}\${installed}\")
    message(STATUS \"Installing: \${link}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(REMOVE \"\${link}\")
    file(CREATE_LINK \"${link_target}\" \"\${link}\" SYMBOLIC)
    # The manifest names installed paths, as CMake's own entries do: without DESTDIR.
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${installed}\")")
  # The entry names the program by the prefix given at install time, not at configure time.
  install(CODE "
    set(KALVEX_DESKTOP_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${KALVEX_INSTALL_DESKTOP_DIR}/TELMORA_KALVEX\")
    set(KALVEX_DESKTOP_TEMPLATE \"${kalvex_install_sources}/telmora-kalvex.desktop.in\")
    include(\"${kalvex_install_sources}/write_desktop_entry.cmake\")")
  install(FILES ${kalvex_install_sources}/telmora-kalvex.svg
          DESTINATION share/icons/hicolor/scalable/apps)
  foreach(size IN ITEMS 48 128)
    install(FILES ${kalvex_install_sources}/telmora-kalvex-${size}.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME telmora-kalvex.png)
  endforeach()
endfunction()

# Runs once every folder is configured, so that targets defined later are seen.
function(kalvex_install_rules)
  if(TARGET kalvexsvc)
    kalvex_install_service()
  endif()
  kalvex_install_tools()
  if(TARGET TELMORA_KALVEX)
    kalvex_install_desktop()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kalvex_install_rules)
