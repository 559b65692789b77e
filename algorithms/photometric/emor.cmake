# The EMoR response curves are generated into a C++ table at build time from the published data,
# so the numbers exist in one place only.
set(VELMORA_EMOR_DATA "${PROJECT_SOURCE_DIR}/../shared/data/emor.txt" CACHE FILEPATH
    "EMoR response data: the mean curve and 25 basis curves of 1024 samples")
set(_velmora_emor_cpp "${CMAKE_BINARY_DIR}/generated/algorithms/photometric/emor_data.cpp")
add_custom_command(
  OUTPUT "${_velmora_emor_cpp}"
  COMMAND "${CMAKE_COMMAND}" "-DINPUT=${VELMORA_EMOR_DATA}" "-DOUTPUT=${_velmora_emor_cpp}"
          -P "${CMAKE_CURRENT_LIST_DIR}/emor_generate.cmake"
  DEPENDS "${VELMORA_EMOR_DATA}" "${CMAKE_CURRENT_LIST_DIR}/emor_generate.cmake"
  COMMENT "Generating the EMoR response table"
  VERBATIM)
target_sources(zerivbase PRIVATE "${_velmora_emor_cpp}")
