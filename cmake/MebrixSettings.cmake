# Shared compile settings for every Mebrix target.
option(MEBRIX_WERROR "Treat warnings as errors" OFF)
option(MEBRIX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(MEBRIX_BUILD_TESTS "Build the tests" ON)
option(MEBRIX_BUILD_BENCH "Build the benchmarks" ON)
option(MEBRIX_BUILD_FUZZ "Build libFuzzer targets (needs clang)" OFF)
# Each area compiles as a few large translation units: most of a file's compile time is the Qt and
# QCoro headers it shares with its neighbours.
option(MEBRIX_UNITY "Unity builds for the app areas, the host and the embedding library" ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_library(mebrix_compile_settings INTERFACE)
target_compile_features(mebrix_compile_settings INTERFACE cxx_std_20)
target_compile_definitions(mebrix_compile_settings INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT QT_NO_KEYWORDS
  _GLIBCXX_ASSERTIONS QT_FORCE_ASSERTS
  # Avahi's and PulseAudio's pkg-config flags define it (a no-op on today's glibc); defined
  # everywhere, every target can share one precompiled header.
  $<$<NOT:$<PLATFORM_ID:Windows>>:_REENTRANT>)
target_compile_options(mebrix_compile_settings INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
  $<$<BOOL:${MEBRIX_WERROR}>:-Werror>)
# Line tables are enough for backtraces and sanitizer reports, and compile a fifth faster than full
# debug information (which also swells the precompiled headers every file loads).
option(MEBRIX_FULL_DEBUG_INFO "Full debug information in RelWithDebInfo builds" OFF)
if(NOT MEBRIX_FULL_DEBUG_INFO)
  target_compile_options(mebrix_compile_settings INTERFACE $<$<CONFIG:RelWithDebInfo>:-g1>)
endif()
if(MEBRIX_SANITIZE OR MEBRIX_BUILD_FUZZ)
  # clang 14 cannot emit -fsanitize=function's prologue data for split coroutine functions
  # ("Cannot represent a difference across sections"), so that one check stays off.
  target_compile_options(mebrix_compile_settings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
    $<$<CXX_COMPILER_ID:Clang>:-fno-sanitize=function>)
  target_link_options(mebrix_compile_settings INTERFACE -fsanitize=address,undefined)
endif()

# Builds target as unity translation units when MEBRIX_UNITY is on. GCC's subobject-linkage warning
# treats each included .cpp as a header there (a coroutine frame holding an anonymous-namespace
# type trips it); these files are included once, and every header stays checked by the targets
# built file by file (the tests include them all).
function(mebrix_unity_build target)
  if(MEBRIX_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# mebrix_app_area(NAME area [UI] [DEPS other areas...] [LIBS external targets...])
# Builds app/<area> (recursively) as the static library mebrix_area_<area>. A UI area may use QtWidgets.
function(mebrix_app_area)
  cmake_parse_arguments(A "UI" "NAME" "DEPS;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT WIN32)
    list(FILTER sources EXCLUDE REGEX "_win\\.(cpp|h)$")
  else()
    list(FILTER sources EXCLUDE REGEX "_linux\\.(cpp|h)$")
  endif()
  set(target mebrix_area_${A_NAME})
  add_library(${target} STATIC ${sources})
  mebrix_unity_build(${target})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/app ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC mebrix_compile_settings Qt6::Core Qt6::Gui QCoro6::Core ${A_LIBS})
  foreach(dep ${A_DEPS})
    target_link_libraries(${target} PUBLIC mebrix_area_${dep})
  endforeach()
  if(A_UI)
    target_link_libraries(${target} PUBLIC Qt6::Widgets Qt6::Svg)
    target_link_libraries(mebrix_ui INTERFACE ${target})
  else()
    target_link_libraries(mebrix_core INTERFACE ${target})
  endif()
endfunction()
