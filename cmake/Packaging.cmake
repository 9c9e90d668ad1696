# Install layout and the Debian package (CPack). The program finds its private
# reporting library through an RPATH on the installed binary only; the build
# tree keeps its own RPATH. Installed ELF files are stripped and their debug
# information kept under <build>/debug/.build-id (packaging/StripKeepDebug.cmake).
if(NOT TARGET qm_downloader)
  return()
endif()
include(GNUInstallDirs)
# In the multiarch folder: a private library right under /usr/lib would make
# CPack add ldconfig calls to the maintainer scripts, useless for a folder
# outside the linker's search path.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(QM_PRIVATE_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}/qm-downloader")
else()
  set(QM_PRIVATE_LIBDIR "lib/qm-downloader")
endif()
set_target_properties(qm_downloader PROPERTIES INSTALL_RPATH "/usr/${QM_PRIVATE_LIBDIR}")
install(TARGETS qm_downloader RUNTIME DESTINATION bin)
install(TARGETS qmreport LIBRARY DESTINATION ${QM_PRIVATE_LIBDIR} NAMELINK_SKIP)
set(pkg ${PROJECT_SOURCE_DIR}/packaging)
# The desktop id (desktop entry, AppStream metainfo, icon, the window's app id
# and WM_CLASS) comes from the one place the program takes it from.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/platform/DesktopId.h qm_id_line REGEX "kDesktopId\\[\\] = ")
string(REGEX MATCH "\"([^\"]+)\"" _ "${qm_id_line}")
set(QM_DESKTOP_ID "${CMAKE_MATCH_1}")
if(NOT EXISTS ${pkg}/${QM_DESKTOP_ID}.desktop OR NOT EXISTS ${pkg}/${QM_DESKTOP_ID}.metainfo.xml)
  message(FATAL_ERROR "packaging/ has no desktop entry and metainfo named ${QM_DESKTOP_ID}")
endif()
install(FILES ${pkg}/${QM_DESKTOP_ID}.desktop DESTINATION share/applications)
install(FILES ${pkg}/${QM_DESKTOP_ID}.metainfo.xml DESTINATION share/metainfo)
foreach(size 48 128 256)
  install(FILES ${pkg}/icons/qm-downloader-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${QM_DESKTOP_ID}.png)
endforeach()
# Artifacts pointed at the local reference services (loopback) carry -demo in
# their version and so in their file names; the program's own version stays.
set(QM_ARTIFACT_VERSION ${PROJECT_VERSION})
if(QM_CONFIG_SERVICE_HOST MATCHES "^https?://(127\\.|localhost|\\[::1\\])")
  string(APPEND QM_ARTIFACT_VERSION "-demo")
endif()
set(QM_ARTIFACT_VERSION ${QM_ARTIFACT_VERSION} CACHE INTERNAL "Version the release artifacts carry")
# Debian policy wants a copyright file and a gzipped changelog in the doc
# folder; a version with a revision part (-demo) is not native, and its
# changelog is changelog.Debian.gz.
if(QM_ARTIFACT_VERSION MATCHES "-")
  set(qm_changelog changelog.Debian.gz)
else()
  set(qm_changelog changelog.gz)
endif()
execute_process(COMMAND gzip -9nc ${pkg}/changelog OUTPUT_FILE ${CMAKE_BINARY_DIR}/${qm_changelog})
install(FILES ${pkg}/copyright ${CMAKE_BINARY_DIR}/${qm_changelog} DESTINATION share/doc/qm-downloader)
install(CODE "set(QM_STRIP_FILES bin/qm_downloader ${QM_PRIVATE_LIBDIR}/libqmreport.so)
  set(QM_DEBUG_DIR \"${CMAKE_BINARY_DIR}/debug\")")
install(SCRIPT ${pkg}/StripKeepDebug.cmake)
install(SCRIPT ${pkg}/ClampTimes.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qm-downloader)
set(CPACK_PACKAGE_VERSION ${QM_ARTIFACT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Vantor packaging <packaging@vantor.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "web installer for Vantor Mark Eraser")
# CPack puts the summary on the Description line; this is the extended text.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Asks the configuration service where the current package is, downloads it
 in parallel ranges, verifies it, installs it and starts the product.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/report")
# Qt's own texts (the folder dialog's buttons) in the window's language.
# The window fits a small screen through Qt's private scaling call
# (ui/ScreenFit), which holds only for the Qt release it was built against.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, qt6-base-abi (= ${Qt6Core_VERSION})")
# The window needs a platform plugin for X11 or Wayland beside libqt6gui.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, libxcb-cursor0, fonts-noto-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
