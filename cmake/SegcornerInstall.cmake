# The tool, its manual page and its documents (the Runtime component).
include(GNUInstallDirs)

install(TARGETS segcorner RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
if(BUILD_SHARED_LIBS)
  # The installed tool finds liblumo.so beside it under whatever prefix.
  file(RELATIVE_PATH segcorner_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(segcorner PROPERTIES INSTALL_RPATH "$ORIGIN/${segcorner_to_lib}")
endif()

# The page carries the project's version.
configure_file(${PROJECT_SOURCE_DIR}/man/segcorner.1.in ${PROJECT_BINARY_DIR}/man/segcorner.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/man/segcorner.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)

file(GLOB SEGCORNER_DOCUMENTS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CITATION.cff ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${SEGCORNER_DOCUMENTS} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
