# Lays the desktop program's Data/ folder (pictures, per-language pictures, help
# pages) out beside the built program, as it is laid out when installed.
set(desktop_data_dir ${CMAKE_CURRENT_BINARY_DIR}/Data)
add_custom_target(desktop_layout ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${desktop_data_dir}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/data/desktop ${desktop_data_dir}
  COMMENT "Laying the desktop program's data out beside it"
  VERBATIM)
add_dependencies(kalvex_forms desktop_layout)

# kalvex_desktop_help_pages(<var>): the help pages, one per language, and their style
# sheet; they lie beside the program itself (the install rules lay out the same ones).
function(kalvex_desktop_help_pages var)
  file(GLOB pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/help/*.html
       ${PROJECT_SOURCE_DIR}/data/help/*.css)
  set(${var} ${pages} PARENT_SCOPE)
endfunction()

kalvex_desktop_help_pages(desktop_help_pages)
if(desktop_help_pages)
  add_custom_command(TARGET desktop_layout POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${desktop_help_pages} ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Laying the desktop program's help pages out beside it"
    VERBATIM)
endif()
