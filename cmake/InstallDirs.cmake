# Where an install puts things. Included before the targets exist, so that every program
# installed into bin/ finds the private shared libraries from its own place, wherever the
# prefix is.
include(GNUInstallDirs)
set(VELMORA_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/velmora)
set(VELMORA_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/velmora)
file(RELATIVE_PATH _velmora_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${VELMORA_INSTALL_PRIVATE_LIBDIR})
set(CMAKE_INSTALL_RPATH "\$ORIGIN/${_velmora_bin_to_lib}")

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
