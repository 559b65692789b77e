# The document model, the script reader/writer and the transforms form one library.
file(GLOB_RECURSE _zb CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/panodata/*.cpp ${PROJECT_SOURCE_DIR}/algorithms/*.cpp)
if(_zb)
  add_library(zerivbase STATIC ${_zb})
  target_link_libraries(zerivbase PUBLIC velmora_flags zeriv_utils platform vigraimpex
    PkgConfig::PANO13 Boost::boost Boost::graph)
endif()
