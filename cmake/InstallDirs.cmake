# Where an install puts things. Included before the targets exist, so that every program
# installed into bin/ finds the private shared libraries from its own place, wherever the
# prefix is.
include(GNUInstallDirs)
set(VELMORA_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/velmora)
set(VELMORA_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/velmora)
file(RELATIVE_PATH _velmora_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${VELMORA_INSTALL_PRIVATE_LIBDIR})
set(CMAKE_INSTALL_RPATH "\$ORIGIN/${_velmora_bin_to_lib}")
# The build tree keeps the same layout (bin/ and the private library folder), so that its
# programs carry the installed RUNPATH as they are linked. A path rewritten at install would be
# padded by CMake with separators, and an empty entry in a RUNPATH means the current folder.
set(VELMORA_BUILD_PRIVATE_LIBDIR ${PROJECT_BINARY_DIR}/${VELMORA_INSTALL_PRIVATE_LIBDIR})
function(velmora_program_layout target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_BINDIR}
    BUILD_WITH_INSTALL_RPATH ON)
endfunction()
# Executables that are never installed: the private library folder by its full path, unpadded.
function(velmora_build_tree_rpath target)
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH ${VELMORA_BUILD_PRIVATE_LIBDIR})
endfunction()

# velmora_install_gzipped(SOURCE DESTINATION COMPONENT): a man page or the package changelog,
# its @VARIABLES@ filled in, installed gzipped and byte for byte the same in every build.
function(velmora_install_gzipped source destination component)
  get_filename_component(name ${source} NAME)
  set(configured ${CMAKE_BINARY_DIR}/desktop/${name})
  configure_file(${source} ${configured} @ONLY)
  add_custom_command(OUTPUT ${configured}.gz
    COMMAND gzip -9nc ${configured} > ${configured}.gz
    DEPENDS ${configured} VERBATIM)
  add_custom_target(gzip_${name} ALL DEPENDS ${configured}.gz)
  install(FILES ${configured}.gz DESTINATION ${destination} COMPONENT ${component})
endfunction()
