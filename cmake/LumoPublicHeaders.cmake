# The headers of lumo/ that make its public interface, installed under
# include/lumo/. Chosen by rule, so that a new header named like the ones
# beside it is installed (or kept back) without an edit here:
#   lumo/*.h                     core: images, pixels, storage, errors
#   lumo/detect/*.h              detection, scores, suppression, selection
#   lumo/io/*.h                  loading and saving
#   lumo/io/FORMAT/FORMAT_io.h   each format's reader and writer
# less the internal machinery matched by LUMO_INTERNAL_HEADERS. The rest of
# lumo/ (the grey kernels of lumo/colour/, the other files of each format's
# folder) is internal too. A public header may include only public ones: the
# install tests compile each installed header on its own.
set(LUMO_INTERNAL_HEADERS
  lumo/detect/corner_score.h     # the scorer the detectors share
  lumo/detect/segment_simd*.h    # vector kernels of the segment test
  lumo/detect/segment_trees.h    # generated decision trees
  lumo/io/converted_rows.h       # the readers' row conversion loop
)

# Sets `out` to the public headers, as paths relative to the source tree.
function(lumo_public_headers out)
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/lumo/*.h
    ${PROJECT_SOURCE_DIR}/lumo/detect/*.h
    ${PROJECT_SOURCE_DIR}/lumo/io/*.h)
  file(GLOB format_headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/lumo/io/*/*_io.h)
  foreach(header IN LISTS format_headers)
    get_filename_component(folder ${header} DIRECTORY)
    get_filename_component(format ${folder} NAME)
    if(header STREQUAL "${folder}/${format}_io.h")
      list(APPEND headers ${header})
    endif()
  endforeach()
  foreach(pattern IN LISTS LUMO_INTERNAL_HEADERS)
    file(GLOB internal CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${pattern})
    if(internal)
      list(REMOVE_ITEM headers ${internal})
    endif()
  endforeach()
  list(SORT headers)
  set(${out} ${headers} PARENT_SCOPE)
endfunction()
