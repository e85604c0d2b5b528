# Lays the desktop program's Data/ folder (pictures, per-language pictures, help
# pages) out beside the built program, as it is laid out when installed.
set(desktop_data_dir ${CMAKE_CURRENT_BINARY_DIR}/Data)
add_custom_target(desktop_layout ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${desktop_data_dir}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/data/desktop ${desktop_data_dir}
  COMMENT "Laying the desktop program's data out beside it"
  VERBATIM)
add_dependencies(kalvex_forms desktop_layout)
