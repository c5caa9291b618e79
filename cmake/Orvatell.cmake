# Project helpers: tests and resource bundles.

# orv_add_test(NAME <name> SOURCES <files...> LIBS <libs...> [ENGINE] [SHARDS <n>])
# One test program, registered with CTest as one test. ENGINE tests are the
# ones the sanitizer build runs; the others (widgets) are left out there.
# SHARDS n registers the one program n times (<name>_0 .. <name>_<n-1>), each
# running its share of the cases, so that ctest -j runs a long program on
# several cores. Every run has its own private home and temporary folder.
function(orv_add_test)
  cmake_parse_arguments(T "ENGINE" "NAME;SHARDS" "SOURCES;LIBS" ${ARGN})
  if(ORV_ENGINE_ONLY AND NOT T_ENGINE)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} orv_testmain GTest::gtest GTest::gmock)
  set(env "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
  if(T_SHARDS AND T_SHARDS GREATER 1)
    math(EXPR last "${T_SHARDS} - 1")
    set(entries)
    foreach(i RANGE ${last})
      add_test(NAME ${T_NAME}_${i} COMMAND ${T_NAME})
      set_tests_properties(${T_NAME}_${i} PROPERTIES
        ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${i}")
      list(APPEND entries ${T_NAME}_${i})
    endforeach()
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}")
    set(entries ${T_NAME})
  endif()
  set_tests_properties(${entries} PROPERTIES TIMEOUT 300)
  if(T_ENGINE)
    set_tests_properties(${entries} PROPERTIES LABELS engine)
  endif()
endfunction()

# orv_add_bundle(LIBRARY <name> LANGUAGE <folder> [STRINGS <file>] [FILES <file=alias>...])
# Packs a string table and art into <program dir>/resources/<folder>/<name>.rcc.
# Inside the bundle the strings are "strings.txt", bitmaps by number
# "bitmaps/<id>.png", bitmaps by name "named/<name>.png".
function(orv_add_bundle)
  cmake_parse_arguments(B "" "LIBRARY;LANGUAGE;STRINGS" "FILES" ${ARGN})
  set(qrc ${CMAKE_CURRENT_BINARY_DIR}/${B_LANGUAGE}_${B_LIBRARY}.qrc)
  set(out ${ORV_PROGRAM_DIR}/resources/${B_LANGUAGE}/${B_LIBRARY}.rcc)
  set(content "<RCC>\n  <qresource prefix=\"/\">\n")
  set(deps)
  if(B_STRINGS)
    get_filename_component(abs ${B_STRINGS} ABSOLUTE)
    string(APPEND content "    <file alias=\"strings.txt\">${abs}</file>\n")
    list(APPEND deps ${abs})
  endif()
  foreach(entry IN LISTS B_FILES)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 file)
    list(GET pair 1 alias)
    get_filename_component(abs ${file} ABSOLUTE)
    string(APPEND content "    <file alias=\"${alias}\">${abs}</file>\n")
    list(APPEND deps ${abs})
  endforeach()
  string(APPEND content "  </qresource>\n</RCC>\n")
  file(GENERATE OUTPUT ${qrc} CONTENT "${content}")
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORV_PROGRAM_DIR}/resources/${B_LANGUAGE}
    COMMAND Qt6::rcc --binary --no-compress ${qrc} -o ${out}
    DEPENDS ${deps} ${qrc}
    COMMENT "Packing ${B_LANGUAGE}/${B_LIBRARY}.rcc")
  set(tgt bundle_${B_LANGUAGE}_${B_LIBRARY})
  add_custom_target(${tgt} ALL DEPENDS ${out})
  set_property(GLOBAL APPEND PROPERTY ORV_BUNDLE_TARGETS ${tgt})
endfunction()
