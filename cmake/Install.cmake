# Installing like a Linux desktop program, and the .deb built from it with CPack.
#   <prefix>/lib/vintoro-archiver/  the program, libkits, the Norpa* add-ons, the language
#                                   file and the help page, together as in the build's bin/
#   <prefix>/bin/varchiver          a launcher that starts the program by its full path
#   <prefix>/share/applications, metainfo, icons/hicolor
# Include this from the root CMakeLists.txt after every subdirectory.

set(VA_PRIVATE_DIR lib/vintoro-archiver)
set(VA_APP_ID vintoro-archiver)
set(VA_PROGRAM_TARGET varchiver)
set(VA_DESKTOP_OUT ${CMAKE_BINARY_DIR}/share)

# Debian's own convention names whoever builds the package; .invalid is never delivered.
if(DEFINED ENV{DEBEMAIL} AND DEFINED ENV{DEBFULLNAME})
  set(va_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(va_default_maintainer "KORVEL <korvel@vintoro-archiver.invalid>")
endif()
set(VA_PACKAGE_MAINTAINER "${va_default_maintainer}" CACHE STRING "Maintainer of the .deb")

# The add-on images of the basic pack, from the add-ons' own folder.
get_property(va_addons_dir_targets DIRECTORY ${CMAKE_SOURCE_DIR}/addons PROPERTY BUILDSYSTEM_TARGETS)
set(VA_INSTALLED_ADDONS "")
foreach(target ${va_addons_dir_targets})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "MODULE_LIBRARY" AND target MATCHES "^[Nn][Oo][Rr][Pp][Aa]")
    list(APPEND VA_INSTALLED_ADDONS ${target})
  endif()
endforeach()
if(NOT VA_INSTALLED_ADDONS)
  message(FATAL_ERROR "Install.cmake: no Norpa add-on targets found in addons/")
endif()

# Everything in the private folder finds libkits beside itself.
set_target_properties(kits ${VA_INSTALLED_ADDONS} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS kits LIBRARY DESTINATION ${VA_PRIVATE_DIR} NAMELINK_SKIP)
install(TARGETS ${VA_INSTALLED_ADDONS} LIBRARY DESTINATION ${VA_PRIVATE_DIR})
# The reader process the add-ons start, which they look for beside themselves.
set_target_properties(norpa-worker PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS norpa-worker RUNTIME DESTINATION ${VA_PRIVATE_DIR})

if(TARGET ${VA_PROGRAM_TARGET})
  set_target_properties(${VA_PROGRAM_TARGET} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${VA_PROGRAM_TARGET} RUNTIME DESTINATION ${VA_PRIVATE_DIR})
  # Stripping (cpack, cmake --install --strip) drops the resource block appended after
  # the image, so it is appended again from the same description.
  get_target_property(va_program_link_depends ${VA_PROGRAM_TARGET} LINK_DEPENDS)
  list(FILTER va_program_link_depends INCLUDE REGEX "\\.rdef$")
  if(NOT va_program_link_depends)
    message(FATAL_ERROR "Install.cmake: the program has no resource description")
  endif()
  list(GET va_program_link_depends 0 va_program_rdef)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"$<TARGET_FILE:rescomp>\" \"${va_program_rdef}\"
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VA_PRIVATE_DIR}/$<TARGET_FILE_NAME:${VA_PROGRAM_TARGET}>\"
        RESULT_VARIABLE va_rescomp_result)
      if(NOT va_rescomp_result EQUAL 0)
        message(FATAL_ERROR \"cannot put the resources back into the stripped program\")
      endif()
    endif()")
  # Built beside the program by app/; the program reads them from its own folder.
  install(FILES ${CMAKE_BINARY_DIR}/bin/VArchiver_Eng.llm ${CMAKE_BINARY_DIR}/bin/VArchiver.htm
    DESTINATION ${VA_PRIVATE_DIR})
  set(VA_PROGRAM_BUILT ON CACHE INTERNAL "")
else()
  message(STATUS "Install.cmake: no ${VA_PROGRAM_TARGET} target yet; installing the rest")
  set(VA_PROGRAM_BUILT OFF CACHE INTERNAL "")
endif()

# The command on PATH: the program's launch path must name its folder.
file(RELATIVE_PATH va_program_from_launcher /usr/bin /usr/${VA_PRIVATE_DIR}/varchiver)
add_executable(va_launcher ${CMAKE_SOURCE_DIR}/packaging/Launcher.c)
set_target_properties(va_launcher PROPERTIES OUTPUT_NAME varchiver
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/launcher)
target_compile_definitions(va_launcher PRIVATE VA_PROGRAM_FROM_LAUNCHER="${va_program_from_launcher}")
install(TARGETS va_launcher RUNTIME DESTINATION bin)

# The command-line tool, beside the add-ons it loads, with a launcher of its own on PATH.
if(TARGET vintoro)
  set_target_properties(vintoro PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS vintoro RUNTIME DESTINATION ${VA_PRIVATE_DIR})
  file(RELATIVE_PATH va_tool_from_launcher /usr/bin /usr/${VA_PRIVATE_DIR}/vintoro)
  add_executable(va_tool_launcher ${CMAKE_SOURCE_DIR}/packaging/Launcher.c)
  set_target_properties(va_tool_launcher PROPERTIES OUTPUT_NAME vintoro
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/launcher)
  target_compile_definitions(va_tool_launcher PRIVATE
    VA_PROGRAM_FROM_LAUNCHER="${va_tool_from_launcher}" VA_LAUNCHER_NAME="vintoro")
  install(TARGETS va_tool_launcher RUNTIME DESTINATION bin)
endif()

# The MIME types the add-ons read, asked of the add-ons themselves.
add_executable(va_addon_mimetypes ${CMAKE_SOURCE_DIR}/tools/AddOnMimeTypes.cpp)
target_link_libraries(va_addon_mimetypes PRIVATE kits)
va_archiver_host(va_addon_mimetypes)
set(va_types ${VA_DESKTOP_OUT}/addon-mimetypes.txt)
set(va_addon_files "")
foreach(target ${VA_INSTALLED_ADDONS})
  list(APPEND va_addon_files $<TARGET_FILE:${target}>)
endforeach()
add_custom_command(OUTPUT ${va_types}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VA_DESKTOP_OUT}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
    $<TARGET_FILE:va_addon_mimetypes> ${va_types} ${va_addon_files}
  DEPENDS va_addon_mimetypes ${VA_INSTALLED_ADDONS}
  COMMENT "Asking the add-ons which MIME types they read"
  VERBATIM)
set(va_desktop ${VA_DESKTOP_OUT}/applications/${VA_APP_ID}.desktop)
set(va_metainfo ${VA_DESKTOP_OUT}/metainfo/${VA_APP_ID}.metainfo.xml)
foreach(pair "${va_desktop}|vintoro-archiver.desktop.in" "${va_metainfo}|vintoro-archiver.metainfo.xml.in")
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 out)
  list(GET parts 1 in)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DTYPES=${va_types} -DIN=${CMAKE_SOURCE_DIR}/data/desktop/${in}
      -DOUT=${out} -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/cmake/FillDesktopFiles.cmake
    DEPENDS ${va_types} ${CMAKE_SOURCE_DIR}/data/desktop/${in} ${CMAKE_SOURCE_DIR}/cmake/FillDesktopFiles.cmake
    VERBATIM)
endforeach()
install(FILES ${va_desktop} DESTINATION share/applications)
install(FILES ${va_metainfo} DESTINATION share/metainfo)

# hicolor icons, rendered from the program's icon design by the program's own icon tool.
set(VA_ICON_SIZES 16 22 24 32 48 64 128 256)
set(va_icon_design ${CMAKE_SOURCE_DIR}/data/icons/varchiver.design)
set(va_icons "")
if(TARGET varch_makeicon AND EXISTS ${va_icon_design})
  foreach(size ${VA_ICON_SIZES})
    set(dir ${VA_DESKTOP_OUT}/icons/hicolor/${size}x${size}/apps)
    add_custom_command(OUTPUT ${dir}/${VA_APP_ID}.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND varch_makeicon png ${va_icon_design} ${size} ${dir}/${VA_APP_ID}.png
      DEPENDS varch_makeicon ${va_icon_design}
      VERBATIM)
    list(APPEND va_icons ${dir}/${VA_APP_ID}.png)
    install(FILES ${dir}/${VA_APP_ID}.png DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
  set(VA_ICONS_BUILT ON CACHE INTERNAL "")
else()
  message(STATUS "Install.cmake: no icon design (data/icons/varchiver.design) or tool yet; no hicolor icons")
  set(VA_ICONS_BUILT OFF CACHE INTERNAL "")
endif()
add_custom_target(va_desktop_files ALL DEPENDS ${va_desktop} ${va_metainfo} ${va_icons})

# The manual page.
set(va_man_pages "")
foreach(page varchiver vintoro)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.1.gz
    COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/man/${page}.1 > ${CMAKE_BINARY_DIR}/man/${page}.1.gz
    DEPENDS ${CMAKE_BINARY_DIR}/man/${page}.1)
  list(APPEND va_man_pages ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
endforeach()
add_custom_target(va_man_page ALL DEPENDS ${va_man_pages})
install(FILES ${va_man_pages} DESTINATION share/man/man1)

# Only the package carries Debian's own documentation files.
set(va_deb_doc ${CMAKE_BINARY_DIR}/deb-doc)
file(MAKE_DIRECTORY ${va_deb_doc})
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright ${va_deb_doc}/copyright COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.Debian ${va_deb_doc}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${va_deb_doc}/changelog.Debian.gz
  COMMAND gzip -9nc ${va_deb_doc}/changelog.Debian > ${va_deb_doc}/changelog.Debian.gz
  DEPENDS ${va_deb_doc}/changelog.Debian)
add_custom_target(va_deb_doc ALL DEPENDS ${va_deb_doc}/changelog.Debian.gz)
install(FILES ${va_deb_doc}/copyright ${va_deb_doc}/changelog.Debian.gz
  DESTINATION share/doc/${VA_APP_ID} COMPONENT deb EXCLUDE_FROM_ALL)

# cpack -G DEB
set(CPACK_PACKAGE_NAME ${VA_APP_ID})
set(CPACK_PACKAGE_VENDOR "KORVEL")
set(CPACK_PACKAGE_CONTACT "${VA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "archive manager with add-on formats")
set(CPACK_PACKAGE_DESCRIPTION "Vintoro Archiver lists the entries of an archive, extracts all or
some of them, and saves archives or plain files in any format an installed
add-on writes (zip, 7z, tar and compressed tars; many more are read).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# One package holding the default component and the Debian documentation.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/" "${CMAKE_BINARY_DIR};${PROJECT_NAME};deb;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The add-ons sniff file types with the shared-mime-info database, and the
# desktop's "open with" goes through xdg-utils.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "shared-mime-info, xdg-utils")
include(CPack)
