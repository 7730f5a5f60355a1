# What `cmake --install` puts under the prefix: the program, its desktop entry, its icon
# in the hicolor theme and its AppStream description.
include(GNUInstallDirs)
# A component of its own lets the install test write its manifest beside the one of a
# real install (install_manifest.txt) instead of over it; a plain install takes it too.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME vanto)

set(desktop_sources ${CMAKE_SOURCE_DIR}/resources/desktop)
# The date of the release that project(VERSION) names; moves with the version.
set(VANTO_RELEASE_DATE 2026-12-22)

install(TARGETS vanto RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Where app/PlayerModule looks for the player from the installed program.
set(player_module_dir ${CMAKE_INSTALL_LIBDIR}/vanto)
install(TARGETS vanto_player LIBRARY DESTINATION ${player_module_dir})
install(FILES ${desktop_sources}/vanto.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

configure_file(${desktop_sources}/vanto.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/desktop/vanto.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/desktop/vanto.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The fixed-size icons are drawn from the scalable one at build time, so the two never
# disagree. ImageMagick's own SVG reader loses the gradient and the note's head; librsvg
# draws it as designed.
set(icon_svg ${desktop_sources}/vanto.svg)
set(icon_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
install(FILES ${icon_svg} DESTINATION ${icon_dir}/scalable/apps)
set(icon_pngs)
foreach(size IN ITEMS 16 24 32 48 64 128 256)
  set(png ${CMAKE_BINARY_DIR}/desktop/icons/${size}/vanto.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/desktop/icons/${size}
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${icon_svg}
    DEPENDS ${icon_svg}
    COMMENT "Drawing the ${size}x${size} icon"
    VERBATIM)
  install(FILES ${png} DESTINATION ${icon_dir}/${size}x${size}/apps)
  list(APPEND icon_pngs ${png})
endforeach()
add_custom_target(vanto_icons ALL DEPENDS ${icon_pngs})

# The install test installs this build tree into a folder of its own, with the cmake
# that configured it, and compares the release it describes with the version.
if(TARGET tst_install)
  target_compile_definitions(tst_install PRIVATE
    VANTO_BUILD_DIR="${CMAKE_BINARY_DIR}" VANTO_CMAKE="${CMAKE_COMMAND}"
    VANTO_INSTALL_COMPONENT="${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME}"
    VANTO_VERSION="${PROJECT_VERSION}" VANTO_PLAYER_MODULE_DIR="${player_module_dir}")
  add_dependencies(tst_install vanto_icons)
endif()
