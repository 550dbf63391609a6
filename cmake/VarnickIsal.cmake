# Provides the target varnick::isal, ISA-L's deflate (igzip) for our PNG writer. Debian's
# libisal-dev and the Windows build's prefix ship a library and headers under isa-l/
# without a CMake package.
add_library(varnick_isal INTERFACE)
add_library(varnick::isal ALIAS varnick_isal)
find_path(VARNICK_ISAL_INCLUDE_DIR isa-l/igzip_lib.h)
find_library(VARNICK_ISAL_LIBRARY NAMES isal)
if(NOT VARNICK_ISAL_INCLUDE_DIR OR NOT VARNICK_ISAL_LIBRARY)
  message(FATAL_ERROR "ISA-L not found; run scripts/install-deps.sh")
endif()
target_include_directories(varnick_isal SYSTEM INTERFACE ${VARNICK_ISAL_INCLUDE_DIR})
target_link_libraries(varnick_isal INTERFACE ${VARNICK_ISAL_LIBRARY})
