# varnick_windows_resource(TARGET DESCRIPTION): gives a Windows program our icon and a
# version resource and the manifest (long paths). Does nothing elsewhere.
function(varnick_windows_resource target description)
  if(NOT WIN32)
    return()
  endif()
  set(VARNICK_RC_NAME ${target})
  set(VARNICK_RC_DESCRIPTION "${description}")
  set(VARNICK_RC_ICON "${PROJECT_SOURCE_DIR}/data/varnick.ico")
  set(VARNICK_RC_MANIFEST "${PROJECT_SOURCE_DIR}/cmake/varnick.manifest")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
