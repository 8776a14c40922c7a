# The program as a desktop citizen: its command-line tests run the real executable.
if(TARGET test_app)
  add_dependencies(test_app tarvex-monitor)
endif()

# The window icon: the pixels of the installed PNG icons, turned into arrays at build time.
find_package(PNG REQUIRED)
add_executable(icon_pixels tools/icon_pixels.cpp)
target_link_libraries(icon_pixels PRIVATE PNG::PNG)
set(TARVEX_WINDOW_ICON_SIZES 16 32 48 64 128)
set(TARVEX_WINDOW_ICON_PNGS)
foreach(size ${TARVEX_WINDOW_ICON_SIZES})
  list(APPEND TARVEX_WINDOW_ICON_PNGS ${CMAKE_SOURCE_DIR}/res/icons/hicolor/${size}x${size}/apps/tarvex-monitor.png)
endforeach()
set(TARVEX_ICON_PIXELS ${CMAKE_BINARY_DIR}/generated/program_icon_pixels.cpp)
add_custom_command(OUTPUT ${TARVEX_ICON_PIXELS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND icon_pixels ${TARVEX_ICON_PIXELS} ${TARVEX_WINDOW_ICON_PNGS}
  DEPENDS icon_pixels ${TARVEX_WINDOW_ICON_PNGS}
  COMMENT "Window icon pixels from the PNG icons")
target_sources(tarvex PRIVATE ${TARVEX_ICON_PIXELS})
# The display tests compare the window icon with the icon files.
if(TARGET test_x11)
  target_link_libraries(test_x11 PRIVATE PNG::PNG)
endif()
