# Lays the shipped data out beside the built kalvexsvc, so that it runs from the
# build tree as it runs when installed: the enciphered attribute database and every
# folder of data/ (templates and Remote Monitor files), the sample machines and the
# desktop program's pictures and help pages excepted.
# Included from service/CMakeLists.txt after kalvexsvc is defined.

# kalvex_service_data_folders(<var>): the folders of data/ that belong beside the
# service (the install rules lay out the same ones); the desktop program's pictures
# and help pages lie beside that program.
function(kalvex_service_data_folders var)
  set(not_service_data machines desktop help)
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/*)
  set(folders)
  foreach(entry IN LISTS entries)
    get_filename_component(name ${entry} NAME)
    if(IS_DIRECTORY ${entry} AND NOT name IN_LIST not_service_data)
      list(APPEND folders ${name})
    endif()
  endforeach()
  set(${var} ${folders} PARENT_SCOPE)
endfunction()

set(kalvex_layout_dir ${CMAKE_CURRENT_BINARY_DIR})
kalvex_service_data_folders(kalvex_data_folders)
set(kalvex_layout_copies)
foreach(folder IN LISTS kalvex_data_folders)
  list(APPEND kalvex_layout_copies COMMAND ${CMAKE_COMMAND} -E copy_directory
       ${PROJECT_SOURCE_DIR}/data/${folder} ${kalvex_layout_dir}/data/${folder})
endforeach()

add_custom_target(service_layout ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${kalvex_layout_dir}/data
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_BINARY_DIR}/data/smartattributes.dat
          ${kalvex_layout_dir}/smartattributes.dat
  ${kalvex_layout_copies}
  COMMENT "Laying the service's data out beside kalvexsvc"
  VERBATIM)
if(TARGET attribute_database)
  add_dependencies(service_layout attribute_database)
endif()
add_dependencies(kalvexsvc service_layout)

# The end-to-end tests start the built kalvexsvc, so it must be built before them.
function(kalvexsvc_before_its_tests)
  if(TARGET service_kalvexsvc_process_test)
    add_dependencies(service_kalvexsvc_process_test kalvexsvc)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kalvexsvc_before_its_tests)

# A small client that lists what the running service found (used by scripts/run-service.sh).
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tools ${CMAKE_CURRENT_BINARY_DIR}/tools)
