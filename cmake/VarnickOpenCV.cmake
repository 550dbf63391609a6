# Provides the target varnick::opencv with OpenCV's core, imgproc and imgcodecs.
# A package config (vcpkg, a full OpenCV install) is used when present; Debian's split
# -dev packages ship the libraries and headers without it, so they are found directly.

# A static OpenCV names the OpenJPEG library by its imported target: bring it in first.
if(WIN32)
  find_package(OpenJPEG QUIET CONFIG)
endif()
find_package(OpenCV 4 QUIET COMPONENTS core imgproc imgcodecs)
add_library(varnick_opencv INTERFACE)
add_library(varnick::opencv ALIAS varnick_opencv)

if(OpenCV_FOUND)
  target_link_libraries(varnick_opencv INTERFACE opencv_core opencv_imgproc opencv_imgcodecs)
  target_include_directories(varnick_opencv INTERFACE ${OpenCV_INCLUDE_DIRS})
else()
  find_path(VARNICK_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
  foreach(module core imgproc imgcodecs)
    find_library(VARNICK_OPENCV_${module} NAMES opencv_${module} opencv_${module}4)
    if(NOT VARNICK_OPENCV_${module})
      message(FATAL_ERROR "OpenCV ${module} not found; run scripts/install-deps.sh")
    endif()
    target_link_libraries(varnick_opencv INTERFACE ${VARNICK_OPENCV_${module}})
  endforeach()
  if(NOT VARNICK_OPENCV_INCLUDE_DIR)
    message(FATAL_ERROR "OpenCV headers not found; run scripts/install-deps.sh")
  endif()
  target_include_directories(varnick_opencv SYSTEM INTERFACE ${VARNICK_OPENCV_INCLUDE_DIR})
endif()
