# The library for other programs: liblumo (static by default; shared, with a
# versioned SONAME, when BUILD_SHARED_LIBS is ON), its public headers, a CMake
# package (find_package(Lumo) gives Lumo::lumo) and lumo.pc for pkg-config.
# All of it goes in the Development component, but for a shared library's
# run-time file, liblumo.so.1 (the Library component: its own package).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/LumoDependencies.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/LumoPublicHeaders.cmake)

# The SONAME's number changes only when the library's interface breaks; the
# Debian package of liblumo.so.1 is liblumo1.
set(LUMO_SOVERSION 1)
set_target_properties(lumo PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${LUMO_SOVERSION})
target_compile_features(lumo PUBLIC cxx_std_17)

install(TARGETS lumo EXPORT LumoTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Library NAMELINK_COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

lumo_public_headers(LUMO_PUBLIC_HEADERS)
foreach(header IN LISTS LUMO_PUBLIC_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder}
          COMPONENT Development)
endforeach()

# The CMake package.
set(LUMO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Lumo)
install(EXPORT LumoTargets NAMESPACE Lumo:: DESTINATION ${LUMO_CMAKE_DIR} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/LumoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/LumoConfig.cmake INSTALL_DESTINATION ${LUMO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/LumoConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/LumoConfig.cmake ${PROJECT_BINARY_DIR}/LumoConfigVersion.cmake
        DESTINATION ${LUMO_CMAKE_DIR} COMPONENT Development)

# lumo.pc. Its paths start from its own folder, so that it holds wherever the
# tree is installed (cmake --install --prefix, DESTDIR, an unpacked .deb).
# A static liblumo.a links only with its dependencies, so there they are
# plain requirements; a shared liblumo.so carries them itself.
file(RELATIVE_PATH LUMO_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" LUMO_PC_TO_PREFIX "${LUMO_PC_TO_PREFIX}")
set(LUMO_PC_PREFIX "\${pcfiledir}/${LUMO_PC_TO_PREFIX}")
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(LUMO_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(LUMO_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
get_target_property(lumo_type lumo TYPE)
if(lumo_type STREQUAL "STATIC_LIBRARY")
  set(LUMO_PC_REQUIRES_FIELD "Requires")
else()
  set(LUMO_PC_REQUIRES_FIELD "Requires.private")
endif()
list(JOIN LUMO_PKG_CONFIG_MODULES " " LUMO_PC_REQUIRES)
configure_file(${CMAKE_CURRENT_LIST_DIR}/lumo.pc.in ${PROJECT_BINARY_DIR}/lumo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lumo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT Development)
