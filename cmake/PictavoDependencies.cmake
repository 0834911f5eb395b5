# Third-party dependencies, all from Debian 12 packages except onnxruntime,
# whose shared library scripts/setup.sh places under third_party/.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent Core5Compat Svg Test LinguistTools)
find_package(OpenCV 4.5 REQUIRED COMPONENTS core imgproc imgcodecs photo xphoto ximgproc dnn)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
find_package(Threads REQUIRED)

# libyuv ships neither a CMake package nor a pkg-config file on Debian 12.
find_path(LIBYUV_INCLUDE_DIR libyuv.h REQUIRED)
find_library(LIBYUV_LIBRARY yuv REQUIRED)
add_library(px::yuv UNKNOWN IMPORTED)
set_target_properties(px::yuv PROPERTIES IMPORTED_LOCATION "${LIBYUV_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${LIBYUV_INCLUDE_DIR}")

add_library(px::opencv INTERFACE IMPORTED)
target_link_libraries(px::opencv INTERFACE ${OpenCV_LIBS})
target_include_directories(px::opencv INTERFACE ${OpenCV_INCLUDE_DIRS})

# onnxruntime: the project declares the parts of the C API it uses itself
# (dnn/), so only the shared library is needed.
set(PX_ONNXRUNTIME_DIR "${CMAKE_SOURCE_DIR}/third_party/onnxruntime" CACHE PATH "Folder holding lib/libonnxruntime.so.1")
add_library(px::onnxruntime SHARED IMPORTED)
set_target_properties(px::onnxruntime PROPERTIES
  IMPORTED_LOCATION "${PX_ONNXRUNTIME_DIR}/lib/libonnxruntime.so.1"
  IMPORTED_SONAME "libonnxruntime.so.1")
# The programs load the library on first use (dnn/ort/OrtCxx.cpp) rather
# than link it: in the build tree they find it through this run path; the
# installed ones through theirs, lib/ beside their bin/.
list(APPEND CMAKE_BUILD_RPATH "${PX_ONNXRUNTIME_DIR}/lib")

if(PX_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(PX_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
