# zerlin_add_test(NAME name SOURCES files... LIBS libs... [ENV VAR=value...] [LABELS l...] [TIMEOUT s])
# A Qt Test program registered with CTest. GUI tests run on the offscreen platform.
function(zerlin_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} zerlin_testsupport Qt5::Test)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(sanitizer_env "")
  if(ZERLIN_SANITIZE MATCHES "address")
    # Whole allocation stacks (through Qt's libraries, built without frame pointers), so
    # that the suppressions can name where Qt keeps memory to the end on purpose.
    set(sanitizer_env "ASAN_OPTIONS=fast_unwind_on_malloc=0;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZERLIN_BIN_DIR=${CMAKE_BINARY_DIR}/bin;ZERLIN_SOURCE_DIR=${CMAKE_SOURCE_DIR};${sanitizer_env}${T_ENV}")
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
