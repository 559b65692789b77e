# Where an install puts things. Included before the targets exist, so that every program
# installed into bin/ finds the private shared libraries from its own place, wherever the
# prefix is.
include(GNUInstallDirs)
set(VELMORA_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/velmora)
set(VELMORA_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/velmora)
file(RELATIVE_PATH _velmora_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${VELMORA_INSTALL_PRIVATE_LIBDIR})
set(CMAKE_INSTALL_RPATH "\$ORIGIN/${_velmora_bin_to_lib}")
