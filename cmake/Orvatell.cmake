# Project helpers: tests and resource bundles.

find_library(ORV_EATMYDATA NAMES eatmydata
  DOC "libeatmydata, preloaded into every test so that syncs do not wait for the disk")

# orv_add_test(NAME <name> SOURCES <files...> LIBS <libs...> [ENGINE] [SHARDS <n>])
# One test program, registered with CTest as one test. ENGINE tests are the
# ones the sanitizer build runs; the others (widgets) are left out there.
# SHARDS n registers the one program n times (<name>_0 .. <name>_<n-1>), each
# running its share of the cases, so that ctest -j runs a long program on
# several cores. Every run has its own private home and temporary folder.
function(orv_add_test)
  cmake_parse_arguments(T "ENGINE" "NAME;SHARDS" "SOURCES;LIBS" ${ARGN})
  if((ORV_ENGINE_ONLY AND NOT T_ENGINE) OR (T_ENGINE AND NOT ORV_ENGINE_TESTS))
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  set_property(GLOBAL APPEND PROPERTY ORV_TEST_TARGETS ${T_NAME})
  if(T_ENGINE)
    set_property(GLOBAL APPEND PROPERTY ORV_ENGINE_TEST_TARGETS ${T_NAME})
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} orv_testmain GTest::gtest GTest::gmock)
  # No test plays on a sound card or changes the speakers of the machine: the
  # null sound device and the in-memory mixer, chosen on purpose (the test
  # main chooses them too, for a program started by hand).
  set(env "QT_QPA_PLATFORM=offscreen;UBSAN_OPTIONS=print_stacktrace=1;ORV_SOUND=null;ORV_MIXER=memory")
  # The program syncs every file it replaces; in a test the flush to the disk
  # proves nothing (no test cuts the power) and was most of the time of the
  # tests that write. With libeatmydata the syncs still answer success and
  # every write step still counts for the fault injection: only the wait for
  # the disk is gone. The sanitizers' runtime then no longer comes first.
  if(ORV_EATMYDATA)
    string(APPEND env ";LD_PRELOAD=${ORV_EATMYDATA};ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0")
  else()
    string(APPEND env ";ASAN_OPTIONS=detect_leaks=1")
  endif()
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

# orv_add_test_library(NAME <name> SOURCES <files...> LIBS <libs...>)
# What several test programs share (fixtures, scripted helpers), compiled
# once into a static library that they link, here and in the layers above.
# It links GoogleTest, as the fixtures use its assertions.
function(orv_add_test_library)
  cmake_parse_arguments(L "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${L_NAME} STATIC ${L_SOURCES})
  target_link_libraries(${L_NAME} PUBLIC ${L_LIBS} GTest::gtest)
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

# Build speed: precompiled headers and unity builds.
#
# Small anchor targets each precompile one set of headers; every other target
# reuses the set that fits it (REUSE_FROM), so the standard library, Qt and
# GoogleTest are parsed a few times per build, not once per source. Targets
# that link no widgets (the engine) and the engine tests get no Qt headers:
# Qt's keywords (slots, signals, emit) are plain names there, and no layer
# sees headers it does not link. Test programs with several sources are
# unity builds.
set(ORV_PCH_STD <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio>
  <cstdlib> <cstring> <filesystem> <fstream> <functional> <map> <memory> <mutex>
  <optional> <set> <string> <thread> <vector>)
set(ORV_PCH_QT <QApplication> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QLabel>
  <QLineEdit> <QMenu> <QMouseEvent> <QKeyEvent> <QObject> <QPainter> <QPointer>
  <QString> <QStringList> <QTimer> <QWidget>)

# Libraries and test programs whose sources share local names, so they are
# not unity builds.
set(ORV_UNITY_SKIP orv_platform orv_asr orv_media_card orv_media_audio orv_media_conversion orv_operations
  orv_operations_ui orv_services_ui orv_dictation_dialogs orv_explorer
  media_player_tests operations_tests operations_ui_tests shell_tests)

# orv_add_pch_anchor(<name> <libs> <headers>): the library that compiles one
# set of headers for the targets that reuse it.
function(orv_add_pch_anchor name libs headers)
  set(src ${CMAKE_BINARY_DIR}/${name}.cpp)
  if(name MATCHES "^orv_pch_test")
    # Test programs are executables: their anchor is one too, so that it is
    # compiled as position-independent executable code like they are.
    file(WRITE ${src} "// Compiles the test programs' precompiled headers.\nint main() { return 0; }\n")
    add_executable(${name} ${src})
  else()
    file(WRITE ${src} "// Compiles precompiled headers that other targets reuse.\n")
    add_library(${name} STATIC ${src})
  endif()
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${libs})
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# Every target defined in <dir> and its subfolders.
function(orv_targets_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    orv_targets_in(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Whether <target> links a library whose name matches <pattern>, directly or
# through the project's libraries.
function(orv_links target pattern out)
  set(seen)
  set(queue ${target})
  set(found FALSE)
  while(queue)
    list(POP_FRONT queue t)
    if(t MATCHES "${pattern}")
      set(found TRUE)
      break()
    endif()
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    set(deps)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND deps ${direct})
      endif()
    endif()
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND deps ${iface})
    endif()
    foreach(d IN LISTS deps)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" d "${d}")
      if(TARGET ${d})
        list(APPEND queue ${d})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Gives every C++ target of the build its precompiled headers, and the test
# programs their unity builds. Called once, after every folder is added.
function(orv_speed_up_build)
  if(ORV_FUZZ)
    return()
  endif()
  orv_targets_in(${CMAKE_SOURCE_DIR} targets)
  set(kinds std widgets test test_widgets)
  foreach(kind IN LISTS kinds)
    set(users_${kind})
  endforeach()
  get_property(tests GLOBAL PROPERTY ORV_TEST_TARGETS)
  get_property(engine_tests GLOBAL PROPERTY ORV_ENGINE_TEST_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       OR t MATCHES "^orv_pch_")
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    get_target_property(dir ${t} SOURCE_DIR)
    # Sources with options of their own (instruction sets) cannot use a
    # header compiled without them.
    foreach(s IN LISTS sources)
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir})
      get_source_file_property(opts ${s} TARGET_DIRECTORY ${t} COMPILE_OPTIONS)
      if(opts)
        set_source_files_properties(${s} TARGET_DIRECTORY ${t} PROPERTIES
          SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
    # A target none of whose sources (nor the headers beside them) declares
    # a Qt meta-object needs no moc run and no empty moc file compiled.
    get_target_property(automoc ${t} AUTOMOC)
    if(automoc)
      set(needs_moc FALSE)
      foreach(s IN LISTS sources)
        cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir})
        if(NOT EXISTS ${s})
          set(needs_moc TRUE)  # made at build time: let moc look at it
          break()
        endif()
        cmake_path(REMOVE_EXTENSION s LAST_ONLY OUTPUT_VARIABLE stem)
        foreach(f ${s} ${stem}.h ${stem}.hpp)
          if(EXISTS ${f})
            file(STRINGS ${f} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|\\.moc\"")
            if(hits)
              set(needs_moc TRUE)
              break()
            endif()
          endif()
        endforeach()
        if(needs_moc)
          break()
        endif()
      endforeach()
      if(NOT needs_moc)
        set_target_properties(${t} PROPERTIES AUTOMOC OFF)
      endif()
    endif()
    # A library whose compile options reach this target (PortAudio's
    # -pthread) changes what the shared headers were compiled with: such a
    # target compiles without them rather than have the compiler drop them
    # with a warning on every source.
    set(own_options FALSE)
    get_target_property(deps ${t} LINK_LIBRARIES)
    foreach(d IN LISTS deps)
      # pkg-config's targets are seen only in their folder; the options
      # they add stay in the cache.
      if(d MATCHES "^PkgConfig::(.+)$")
        if("${${CMAKE_MATCH_1}_CFLAGS_OTHER}" MATCHES "-pthread")
          set(own_options TRUE)
        endif()
      endif()
    endforeach()
    if(ORV_PCH AND NOT own_options)
      if(t IN_LIST engine_tests)
        set(kind test)
      elseif(t IN_LIST tests)
        set(kind test_widgets)
      else()
        orv_links(${t} "^Qt6::Widgets$" widgets)
        if(widgets)
          set(kind widgets)
        else()
          set(kind std)
        endif()
      endif()
      list(APPEND users_${kind} ${t})
    endif()
    if(ORV_UNITY_TESTS AND NOT t IN_LIST ORV_UNITY_SKIP AND (t IN_LIST tests OR type STREQUAL "STATIC_LIBRARY"))
      list(LENGTH sources n)
      if(n GREATER 2)
        set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORV_UNITY_BATCH})
        # GCC takes a source included into the unity file for a header and
        # warns of every local type a struct of it holds; in one file it is
        # not a fault.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
          target_compile_options(${t} PRIVATE -Wno-subobject-linkage)
        endif()
      endif()
    endif()
  endforeach()
  # Only the sets some target uses are compiled.
  set(headers_std ${ORV_PCH_STD})
  set(headers_widgets ${ORV_PCH_STD} ${ORV_PCH_QT})
  set(headers_test ${ORV_PCH_STD} <gtest/gtest.h>)
  set(headers_test_widgets ${ORV_PCH_STD} ${ORV_PCH_QT} <gtest/gtest.h>)
  set(libs_std "")
  set(libs_widgets Qt6::Widgets)
  # Every test links the test main and so Qt, whose -fPIC the header must
  # be compiled with too, even where it holds no Qt header.
  set(libs_test Qt6::Widgets GTest::gtest)
  set(libs_test_widgets Qt6::Widgets GTest::gtest)
  foreach(kind IN LISTS kinds)
    if(users_${kind})
      orv_add_pch_anchor(orv_pch_${kind} "${libs_${kind}}" "${headers_${kind}}")
      foreach(t IN LISTS users_${kind})
        target_precompile_headers(${t} REUSE_FROM orv_pch_${kind})
      endforeach()
    endif()
  endforeach()
endfunction()
