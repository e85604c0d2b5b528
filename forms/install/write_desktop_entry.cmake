# Writes the menu entry at install time from KALVEX_DESKTOP_TEMPLATE, naming the
# installed program KALVEX_DESKTOP_PROGRAM in Exec.
if(KALVEX_DESKTOP_PROGRAM MATCHES "[\r\n]")
  message(FATAL_ERROR "The install prefix holds a line break: no menu entry can name it")
endif()
# Exec quoting: the word in double quotes with \ " ` $ escaped, then every backslash
# doubled as in any string value, and % written %%.
set(word "${KALVEX_DESKTOP_PROGRAM}")
foreach(reserved IN ITEMS "\\" "\"" "`" "$")
  string(REPLACE "${reserved}" "\\${reserved}" word "${word}")
endforeach()
string(REPLACE "\\" "\\\\" word "${word}")
string(REPLACE "%" "%%" word "${word}")
set(KALVEX_DESKTOP_EXEC "\"${word}\"")

set(installed "${CMAKE_INSTALL_PREFIX}/share/applications/telmora-kalvex.desktop")
set(entry "$ENV{DESTDIR}${installed}")
message(STATUS "Installing: ${entry}")
configure_file("${KALVEX_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
# The manifest names installed paths, as CMake's own entries do: without DESTDIR.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${installed}")
