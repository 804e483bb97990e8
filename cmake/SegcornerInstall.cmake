# The tool, its manual page and its documents (the Runtime component).
install(TARGETS segcorner RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
if(BUILD_SHARED_LIBS AND NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
  # The installed tool finds liblumo.so beside it under whatever prefix; in
  # a folder of the system's (/usr/lib/x86_64-linux-gnu) it needs no path.
  file(RELATIVE_PATH segcorner_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(segcorner PROPERTIES INSTALL_RPATH "$ORIGIN/${segcorner_to_lib}")
endif()

# The page carries the project's version; it is installed compressed, as
# man reads it and Debian wants it (gzip -n: no name or time stamp inside,
# so the same page gives the same bytes).
configure_file(${PROJECT_SOURCE_DIR}/man/segcorner.1.in ${PROJECT_BINARY_DIR}/man/segcorner.1 @ONLY)
execute_process(COMMAND gzip -9 -n -c ${PROJECT_BINARY_DIR}/man/segcorner.1
                OUTPUT_FILE ${PROJECT_BINARY_DIR}/man/segcorner.1.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_BINARY_DIR}/man/segcorner.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)

file(GLOB SEGCORNER_DOCUMENTS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CITATION.cff ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${SEGCORNER_DOCUMENTS} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
