# The install rules, the checks of what is installed and the package; run at
# the end of the top directory, once every product exists.

set(_paq ${PROJECT_SOURCE_DIR}/packaging)
set(_gen ${PROJECT_BINARY_DIR}/packaging)
set(_id ${TESSARY_BUNDLE_ID})
# share/doc/<package>: GNUInstallDirs would name it after the project (Tessary).
set(_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/tessary)
string(SUBSTRING "${TESSARY_RELEASE_DATE}" 0 4 TESSARY_RELEASE_YEAR)

install(TARGETS tessary-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The application's macOS-only piece: the login item through ServiceManagement.
if(APPLE AND TARGET tessary_app)
  target_sources(tessary_app PRIVATE ${PROJECT_SOURCE_DIR}/src/app/platform/macos/ArranqueMacOS.mm)
  target_compile_options(tessary_app PRIVATE $<$<COMPILE_LANGUAGE:OBJCXX>:-fobjc-arc>)
  target_link_libraries(tessary_app PRIVATE "-framework ServiceManagement")
endif()

if(TARGET tessary)
  if(APPLE)
    # An accessory application bundle (LSUIElement: no Dock icon, no menu bar).
    set_target_properties(tessary PROPERTIES
      MACOSX_BUNDLE TRUE
      OUTPUT_NAME Tessary
      MACOSX_BUNDLE_INFO_PLIST ${_paq}/macos/Info.plist.in
      MACOSX_BUNDLE_EXECUTABLE_NAME Tessary
      MACOSX_BUNDLE_BUNDLE_NAME Tessary
      MACOSX_BUNDLE_GUI_IDENTIFIER ${TESSARY_BUNDLE_ID}
      MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION}
      MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION}
      MACOSX_BUNDLE_COPYRIGHT "Copyright © ${TESSARY_COPYRIGHT}")
    install(TARGETS tessary BUNDLE DESTINATION Applications)
  else()
    install(TARGETS tessary RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endif()

# A gzip -9n copy (no name, no time stamp), as Debian wants manuals and changelogs.
function(_tessary_gzip fuente destino)
  add_custom_command(OUTPUT ${destino}
    COMMAND gzip -9nc ${fuente} > ${destino}
    DEPENDS ${fuente} VERBATIM)
endfunction()

if(NOT APPLE)
  set(_comprimidos)

  # Written by hand next to --help; installed once they are in the tree.
  if(EXISTS ${_paq}/man/tessary-cli.1)
    _tessary_gzip(${_paq}/man/tessary-cli.1 ${_gen}/tessary-cli.1.gz)
    list(APPEND _comprimidos ${_gen}/tessary-cli.1.gz)
    install(FILES ${_gen}/tessary-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  if(EXISTS ${_paq}/completion/tessary-cli)
    install(FILES ${_paq}/completion/tessary-cli
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
  endif()

  execute_process(COMMAND date -u -R -d "${TESSARY_RELEASE_DATE} 12:00"
    OUTPUT_VARIABLE TESSARY_RELEASE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  configure_file(${_paq}/debian/changelog.in ${_gen}/changelog @ONLY)
  configure_file(${_paq}/debian/copyright.in ${_gen}/copyright @ONLY)
  _tessary_gzip(${_gen}/changelog ${_gen}/changelog.gz)
  list(APPEND _comprimidos ${_gen}/changelog.gz)
  install(FILES ${_gen}/changelog.gz ${_gen}/copyright DESTINATION ${_doc})
  add_custom_target(tessary_comprimidos ALL DEPENDS ${_comprimidos})

  if(TESSARY_APP)
    configure_file(${_paq}/linux/tessary.desktop.in ${_gen}/${_id}.desktop @ONLY)
    configure_file(${_paq}/linux/tessary.metainfo.xml.in ${_gen}/${_id}.metainfo.xml @ONLY)
    install(FILES ${_gen}/${_id}.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
    install(FILES ${_gen}/${_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

    # The desktops' search: D-Bus activation, GNOME Shell's provider, KRunner's plugin.
    # The object paths are the application's own (its id, dots as slashes).
    string(REPLACE "." "/" TESSARY_RUTA_EN_EL_BUS "/${_id}")
    configure_file(${_paq}/linux/tessary.service.in ${_gen}/${_id}.service @ONLY)
    configure_file(${_paq}/linux/tessary.search-provider.ini.in
      ${_gen}/${_id}.search-provider.ini @ONLY)
    configure_file(${_paq}/linux/tessary.krunner.desktop.in ${_gen}/krunner/${_id}.desktop @ONLY)
    install(FILES ${_gen}/${_id}.service DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/dbus-1/services)
    install(FILES ${_gen}/${_id}.search-provider.ini
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/gnome-shell/search-providers)
    install(FILES ${_gen}/krunner/${_id}.desktop
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/krunner/dbusplugins)

    # The icons, drawn at build time from the application's own glyph.
    include(${PROJECT_SOURCE_DIR}/tools/iconos/Iconos.cmake)
    set(TESSARY_ICON_SIZES 16 22 24 32 48 64 128 256 512)
    set(_iconos ${_gen}/hicolor/scalable/apps/${_id}.svg
      ${_gen}/hicolor/symbolic/apps/${_id}-symbolic.svg)
    foreach(n IN LISTS TESSARY_ICON_SIZES)
      list(APPEND _iconos ${_gen}/hicolor/${n}x${n}/apps/${_id}.png)
    endforeach()
    add_custom_command(OUTPUT ${_iconos}
      COMMAND tessary-iconos ${_gen}/hicolor ${_id} ${TESSARY_ICON_SIZES}
      DEPENDS tessary-iconos VERBATIM)
    add_custom_target(tessary_iconos ALL DEPENDS ${_iconos})
    install(DIRECTORY ${_gen}/hicolor DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons)

    if(TESSARY_TESTS)
      set(_validar ${_paq}/linux/validar)
      add_test(NAME packaging_desktop_file
        COMMAND ${_validar} escritorio ${_gen}/${_id}.desktop)
      add_test(NAME packaging_appstream
        COMMAND ${_validar} appstream ${_gen}/${_id}.metainfo.xml)
      add_test(NAME packaging_icons
        COMMAND ${_validar} iconos ${_gen}/hicolor ${_id} ${TESSARY_ICON_SIZES})
      # cmake --install into a fresh prefix, then what the desktop would find there.
      add_test(NAME packaging_install COMMAND ${_paq}/linux/comprobar-instalacion
        ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR} ${_id})
      set(_sin_app 0)
      if(NOT TARGET tessary)
        set(_sin_app 1)
      endif()
      set_tests_properties(packaging_install PROPERTIES
        ENVIRONMENT "TESSARY_SIN_APLICACION=${_sin_app};TESSARY_VERSION=${PROJECT_VERSION}")
    endif()
  endif()
endif()

# The .deb: cpack -G DEB in the build directory (scripts/package does it all).
set(CPACK_PACKAGE_NAME tessary)
set(CPACK_PACKAGE_VENDOR "${TESSARY_DEVELOPER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TESSARY_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tray launcher for Claude Code sessions")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TESSARY_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TESSARY_WEB}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET tessary)
  # Qt loads its display plugins at run time, so no library dependency names them.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
  # Titles and prompts hold CJK text and emoji, which the default fonts draw as boxes.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, fonts-noto-color-emoji")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts the summary on the first line itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tessary lists every Claude Code session run on this computer, with its title,
directory, prompts and live state, and resumes the chosen one in a terminal
window, or brings its terminal forward when it is already running. It reads
Claude Code's files and never changes them.
.
This package holds the tray application (tessary) and the command-line
tool over the same core (tessary-cli).")
set(CPACK_GENERATOR DEB)
include(CPack)
