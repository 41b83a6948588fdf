# mebrix_add_test(NAME name SOURCES a.cpp... LABELS area... [LIBS targets...] [TIMEOUT s] [ENV K=V...]
#                 [LOCKS resource...])
# One QtTest executable per test; every test carries the label of its area. Tests that share one
# LOCKS resource of the test services never run at the same time: sound_output (the sound
# server's default output, which some tests replace and others play to), microphone_feed, and
# app_keyring (the app's own records in the keyring).
function(mebrix_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LABELS;LIBS;ENV;LOCKS" ${ARGN})
  if(NOT T_LABELS)
    message(FATAL_ERROR "test ${T_NAME} needs an area label")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE mebrix_compile_settings Qt6::Test ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(MEBRIX_SANITIZE)
    # Sanitized code runs two to three times slower.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MEBRIX_SOURCE_DIR=${CMAKE_SOURCE_DIR};MEBRIX_EMULATOR=${CMAKE_SOURCE_DIR}/tools/appliance-emulator/mebrix-emulator;${T_ENV}")
  if(T_LOCKS)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
  endif()
endfunction()

# Adds every direct sub-folder of the current folder that has a CMakeLists.txt.
function(mebrix_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# mebrix_add_fuzzer(NAME name SOURCES a.cpp... LIBS targets... [SECONDS n] [MAX_LEN bytes])
# A libFuzzer target (LLVMFuzzerTestOneInput). Built only with -DMEBRIX_BUILD_FUZZ=ON under clang,
# always with AddressSanitizer and UBSan; registered as a CTest test (label "fuzz") that fuzzes for
# a bounded time from the corpus folder tests/fuzz/corpus/<name> when it exists. MAX_LEN raises
# libFuzzer's input length (default 4096) for targets whose limits lie beyond it.
function(mebrix_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;SECONDS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  if(NOT MEBRIX_BUILD_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 60)
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  # The fuzzer's own coverage flags differ from the shared precompiled headers'.
  set_target_properties(${F_NAME} PROPERTIES MEBRIX_NO_PCH ON)
  target_link_libraries(${F_NAME} PRIVATE mebrix_compile_settings ${F_LIBS})
  target_include_directories(${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set(corpus_dir ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${F_NAME})
  set(work_dir ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}-corpus)
  file(MAKE_DIRECTORY ${work_dir})
  set(dirs ${work_dir})
  if(EXISTS ${corpus_dir})
    list(APPEND dirs ${corpus_dir})
  endif()
  set(length)
  if(F_MAX_LEN)
    set(length -max_len=${F_MAX_LEN})
  endif()
  add_test(NAME ${F_NAME} COMMAND ${F_NAME} -max_total_time=${F_SECONDS} -rss_limit_mb=2048 ${length}
    -print_final_stats=1 ${dirs})
  math(EXPR limit "${F_SECONDS} + 120")
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT ${limit})
endfunction()
