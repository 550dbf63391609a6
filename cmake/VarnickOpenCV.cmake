# Provides two targets: varnick::opencv with OpenCV's core and imgproc, which every kit
# needs, and varnick::opencv_codecs with imgcodecs on top, the image library's decoders and
# encoders, which only the codec module, the tools, tests and benchmark link: the programs
# load that module when a file first needs it (see src/codecs).
# A package config (vcpkg, a full OpenCV install) is used when present; Debian's split
# -dev packages ship the libraries and headers without it, so they are found directly.

# A static OpenCV names the OpenJPEG library by its imported target: bring it in first.
if(WIN32)
  find_package(OpenJPEG QUIET CONFIG)
endif()
find_package(OpenCV 4 QUIET COMPONENTS core imgproc imgcodecs)
add_library(varnick_opencv INTERFACE)
add_library(varnick::opencv ALIAS varnick_opencv)
add_library(varnick_opencv_codecs INTERFACE)
add_library(varnick::opencv_codecs ALIAS varnick_opencv_codecs)
target_link_libraries(varnick_opencv_codecs INTERFACE varnick_opencv)

if(OpenCV_FOUND)
  target_link_libraries(varnick_opencv INTERFACE opencv_core opencv_imgproc)
  target_link_libraries(varnick_opencv_codecs INTERFACE opencv_imgcodecs)
  target_include_directories(varnick_opencv INTERFACE ${OpenCV_INCLUDE_DIRS})
else()
  find_path(VARNICK_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
  foreach(module core imgproc imgcodecs)
    find_library(VARNICK_OPENCV_${module} NAMES opencv_${module} opencv_${module}4)
    if(NOT VARNICK_OPENCV_${module})
      message(FATAL_ERROR "OpenCV ${module} not found; run scripts/install-deps.sh")
    endif()
  endforeach()
  if(NOT VARNICK_OPENCV_INCLUDE_DIR)
    message(FATAL_ERROR "OpenCV headers not found; run scripts/install-deps.sh")
  endif()
  target_link_libraries(varnick_opencv INTERFACE ${VARNICK_OPENCV_core} ${VARNICK_OPENCV_imgproc})
  target_link_libraries(varnick_opencv_codecs INTERFACE ${VARNICK_OPENCV_imgcodecs})
  target_include_directories(varnick_opencv SYSTEM INTERFACE ${VARNICK_OPENCV_INCLUDE_DIR})
endif()
