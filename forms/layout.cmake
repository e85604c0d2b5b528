# Lays the desktop program's Data/ folder (pictures, per-language pictures, help
# pages) out beside the built program, as it is laid out when installed.
set(desktop_data_dir ${CMAKE_CURRENT_BINARY_DIR}/Data)
add_custom_target(desktop_layout ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${desktop_data_dir}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/data/desktop ${desktop_data_dir}
  COMMENT "Laying the desktop program's data out beside it"
  VERBATIM)
add_dependencies(kalvex_forms desktop_layout)

# The windows' translations, translations/TELMORA_KALVEX_<CODE>.ts, built into Data/
# as TELMORA_KALVEX_<CODE>.qm; a language without one keeps the built-in English.
file(GLOB desktop_translations CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/translations/*.ts)
if(desktop_translations)
  set_source_files_properties(${desktop_translations} PROPERTIES OUTPUT_LOCATION ${desktop_data_dir})
  qt_add_lrelease(desktop_layout TS_FILES ${desktop_translations} NO_GLOBAL_TARGET)
endif()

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
