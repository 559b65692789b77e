# velmora_embed_files(TARGET t FILES f1 [f2 ..]): compiles each file into the target as a byte
# array. A file "tool_load.png" gives
#   extern const unsigned char embedded_tool_load_png[]; extern const std::size_t embedded_tool_load_png_size;
# declared in the generated header "embedded/tool_load_png.h" (on the target's include path).
# The arrays are rebuilt when their file changes.
set(VELMORA_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake)
function(velmora_embed_files)
  cmake_parse_arguments(ARG "" "TARGET" "FILES" ${ARGN})
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/embedded_${ARG_TARGET})
  foreach(f ${ARG_FILES})
    get_filename_component(abs ${f} ABSOLUTE)
    get_filename_component(fname ${abs} NAME)
    string(MAKE_C_IDENTIFIER ${fname} ident)
    set(src ${outdir}/embedded/${ident}.cpp)
    set(hdr ${outdir}/embedded/${ident}.h)
    add_custom_command(OUTPUT ${src} ${hdr}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${abs} -DSOURCE=${src} -DHEADER=${hdr} -DIDENT=${ident}
              -P ${VELMORA_EMBED_SCRIPT}
      DEPENDS ${abs} ${VELMORA_EMBED_SCRIPT}
      COMMENT "Embedding ${fname}" VERBATIM)
    target_sources(${ARG_TARGET} PRIVATE ${src} ${hdr})
  endforeach()
  target_include_directories(${ARG_TARGET} PUBLIC ${outdir})
endfunction()
