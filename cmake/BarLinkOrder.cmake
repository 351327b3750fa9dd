# tiloma_bar_link_order(TARGET LINK_FLAGS): links TARGET with the linker's own default script,
# the sections listed in cmake/bar_functions.ld and cmake/bar_constants.ld placed first in its
# .text and in a .rodata.bar ahead of .rodata. The functions stay in the one .text (valgrind reads
# the symbols of .text alone).
# Without a GNU ld script to start from, the target links as it would anyway.
function(tiloma_bar_link_order target link_flags)
  set(functions ${CMAKE_SOURCE_DIR}/cmake/bar_functions.ld)
  set(constants ${CMAKE_SOURCE_DIR}/cmake/bar_constants.ld)
  set(probe ${CMAKE_BINARY_DIR}/bar_link_probe)
  file(WRITE ${probe}.cpp "int main() { return 0; }\n")
  # The build's own flags: the linker picks its script by them (-z now, -pie, ...).
  separate_arguments(build_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} ${build_flags} ${probe}.cpp -o ${probe} -Wl,--verbose
      ${link_flags}
    OUTPUT_VARIABLE verbose ERROR_QUIET RESULT_VARIABLE failed)
  # The script is what GNU ld prints between its two lines of "=".
  string(REGEX MATCH "\n=+\n(.*)\n=+\n" script "${verbose}")
  set(script "${CMAKE_MATCH_1}")
  set(text_head "\n  .text           :\n  {\n")
  set(rodata_head "\n  .rodata         : {")
  string(FIND "${script}" "${text_head}" text_at)
  string(FIND "${script}" "${rodata_head}" rodata_at)
  if(failed OR text_at EQUAL -1 OR rodata_at EQUAL -1)
    message(STATUS "Bar link order: no GNU ld default script to extend; left out")
    return()
  endif()
  string(REPLACE "${text_head}" "${text_head}    INCLUDE \"${functions}\"\n" script "${script}")
  # An output section of their own: string literals are merged within one, and a literal that
  # a cold function shares would otherwise be kept where the cold one's section lies.
  string(REPLACE "${rodata_head}" "\n  .rodata.bar     : { INCLUDE \"${constants}\" }${rodata_head}"
    script "${script}")
  set(out ${CMAKE_BINARY_DIR}/bar_link.ld)
  # Written only when it changes, so that a new configure does not relink.
  set(old "")
  if(EXISTS ${out})
    file(READ ${out} old)
  endif()
  if(NOT old STREQUAL script)
    file(WRITE ${out} "${script}")
  endif()
  target_link_options(${target} PRIVATE -Wl,-T,${out})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${out} ${functions} ${constants})
  message(STATUS "Bar link order: ${out}")
endfunction()
