# The document model, the script reader/writer and the transforms form one library.
velmora_library(zerivbase DIRS panodata algorithms
  LIBS zeriv_utils platform vigraimpex PkgConfig::PANO13 Boost::boost Boost::graph Eigen3::Eigen)
include(${PROJECT_SOURCE_DIR}/algorithms/photometric/emor.cmake)
