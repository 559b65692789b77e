# The install rules of the program and its files, and the Debian package made from them.
# AppPaths::ResourcesDir finds the data in share/velmora from bin/, so any program installed
# into bin/ shares it.
set(_desktop ${PROJECT_SOURCE_DIR}/resources/desktop)
set(VELMORA_APP_ID example.velmora.Velmora)

if(TARGET velmora)
  install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT velmora)
endif()
install(TARGETS kjblend LIBRARY DESTINATION ${VELMORA_INSTALL_PRIVATE_LIBDIR} COMPONENT velmora)

# The same flat set the build tree copies beside the program.
install(FILES ${_resources} DESTINATION ${VELMORA_INSTALL_DATADIR} COMPONENT velmora)

install(FILES ${_desktop}/${VELMORA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT velmora)
configure_file(${_desktop}/${VELMORA_APP_ID}.metainfo.xml
               ${CMAKE_BINARY_DIR}/desktop/${VELMORA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/desktop/${VELMORA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT velmora)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${_desktop}/velmora-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME velmora.png COMPONENT velmora)
endforeach()
install(FILES ${_desktop}/velmora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT velmora)

velmora_install_gzipped(${_desktop}/velmora.1 ${CMAKE_INSTALL_MANDIR}/man1 velmora)
velmora_install_gzipped(${_desktop}/changelog ${CMAKE_INSTALL_DOCDIR} velmora)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${_desktop}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT velmora)

# One .deb of every component; its dependencies are the packages of the libraries it links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "The Velmora developers <support@velmora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "panorama stitcher for the desktop")
set(CPACK_PACKAGE_DESCRIPTION "The program takes overlapping photos, finds and matches feature points,
places every photo and fits its lens, blends them into an equirectangular
panorama, shows it in 2D and in a 3D viewer, saves it as a sphere or as six
cube faces and publishes it as an HTML5 virtual tour.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.velmora.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
# dcraw converts camera RAW files; xdg-utils opens folders; curl sends crash reports.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dcraw, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "curl")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Folders as Debian expects them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
