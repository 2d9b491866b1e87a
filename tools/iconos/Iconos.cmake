# The icon generator: runs at build time and draws the icons from the glyph the
# application itself draws.
add_executable(tessary-iconos ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${CMAKE_CURRENT_LIST_DIR}/Icono.cpp)
target_link_libraries(tessary-iconos PRIVATE tessary_app)
