# CTest starts the costliest tests first. A fresh build has no timings of its
# own, and a parallel run that starts one of its longest programs last ends on
# it alone: the tests named in RAVOSK_LONG_TESTS (name, seconds) go first.
function(ravosk_test_cost name)
  list(FIND RAVOSK_LONG_TESTS ${name} at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET RAVOSK_LONG_TESTS ${at} seconds)
    set_tests_properties(${name} PROPERTIES COST ${seconds})
  endif()
endfunction()

# One Qt Test executable per area, run by CTest on the offscreen platform.
#   ravosk_add_qt_test(tst_name SOURCES a.cpp ... LIBS lib ... [TIMEOUT s])
function(ravosk_add_qt_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  # Fixtures that many tests list are compiled once (ravosk_share_test_source).
  set(own_sources)
  set(shared_objects)
  get_property(shared GLOBAL PROPERTY RAVOSK_SHARED_TEST_SOURCES)
  foreach(source IN LISTS T_SOURCES)
    get_filename_component(path "${source}" ABSOLUTE)
    list(FIND shared "${path}" at)
    if(at GREATER -1)
      math(EXPR at "${at} + 1")
      list(GET shared ${at} objects)
      list(APPEND shared_objects ${objects})
    else()
      list(APPEND own_sources "${source}")
    endif()
  endforeach()
  add_executable(${name} ${own_sources})
  target_link_libraries(${name} PRIVATE ravosk_qt_test ${T_LIBS} ${shared_objects})
  ravosk_qt_strict(${name})
  ravosk_use_test_pch(${name} ${T_LIBS})
  ravosk_moc_included(${name})
  add_test(NAME ${name} COMMAND ${name})
  ravosk_test_cost(${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false")

  # A test with a screenshots() function skips it unless RAVOSK_SHOTS_DIR is
  # set. Its entry sets it to a folder of the build, so the state checks
  # between the pictures run with the other functions in the same start of
  # the program (no second stand-in and sign-in); the pictures are not
  # compared, and the last run's stay there to be looked at. (A modification,
  # so that an area setting the entry's ENVIRONMENT again keeps it.)
  foreach(source IN LISTS T_SOURCES)
    get_filename_component(path "${source}" ABSOLUTE)
    if(EXISTS "${path}")
      file(STRINGS "${path}" found REGEX "void screenshots\\(\\);")
      if(found)
        file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/shots/${name}")
        # The time the pictures' own entry had, added.
        math(EXPR T_TIMEOUT "${T_TIMEOUT} + 300")
        set_tests_properties(${name} PROPERTIES
          TIMEOUT ${T_TIMEOUT}
          ENVIRONMENT_MODIFICATION "RAVOSK_SHOTS_DIR=set:${CMAKE_BINARY_DIR}/shots/${name}")
        break()
      endif()
    endif()
  endforeach()
endfunction()

# Tests of the application share one precompiled header (Qt Test, widgets,
# JSON), built once by ravosk_test_pch. Only targets built with the same Qt
# modules and definitions can use it.
function(ravosk_add_test_pch)
  # Qt Test without its QT_TESTCASE_* definitions: they name the test's
  # folders, so every test's compile command would differ between checkouts
  # (no cache reuse) and between test folders (no shared precompiled header).
  # Only QFINDTESTDATA needs them, and no test uses it.
  add_library(ravosk_qt_test INTERFACE)
  get_target_property(includes Qt6::Test INTERFACE_INCLUDE_DIRECTORIES)
  target_include_directories(ravosk_qt_test SYSTEM INTERFACE ${includes})
  target_compile_definitions(ravosk_qt_test INTERFACE QT_TESTLIB_LIB)
  target_link_libraries(ravosk_qt_test INTERFACE $<LINK_ONLY:Qt6::Test> Qt6::Core)
  # Built once, linked into every test program.
  add_library(ravosk_exit_settle OBJECT "${PROJECT_SOURCE_DIR}/tests/support/exit_settle.cpp")
  target_sources(ravosk_qt_test INTERFACE $<TARGET_OBJECTS:ravosk_exit_settle>)

  set(source "${CMAKE_CURRENT_BINARY_DIR}/ravosk_test_pch.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// Builds the tests' precompiled header.\n")
  add_library(ravosk_test_pch OBJECT "${source}")
  target_link_libraries(ravosk_test_pch PRIVATE ravosk_qt_test ravosk_appcore)
  ravosk_qt_strict(ravosk_test_pch)
  target_precompile_headers(ravosk_test_pch PRIVATE
    <QtTest/QTest> <QtTest/QSignalSpy>
    <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QLineEdit>
    <QtCore/QDir> <QtCore/QTemporaryDir> <QtCore/QJsonArray> <QtCore/QJsonDocument>
    <QtCore/QJsonObject> <memory> <functional> <optional>)
  ravosk_pch_sum(ravosk_test_pch)
endfunction()

function(ravosk_use_test_pch target)
  if(TARGET ravosk_test_pch AND "ravosk_appcore" IN_LIST ARGN)
    target_precompile_headers(${target} REUSE_FROM ravosk_test_pch)
  endif()
endfunction()

# A fixture source that many tests compile is built once, as an object
# library the tests link in its place; it gets the definitions and include
# folders its users would give it.
#   ravosk_share_test_source(file LIBS lib... [DEFINITIONS def...] [INCLUDES dir...])
function(ravosk_share_test_source file)
  cmake_parse_arguments(S "" "" "LIBS;DEFINITIONS;INCLUDES" ${ARGN})
  get_filename_component(path "${file}" ABSOLUTE)
  get_filename_component(stem "${path}" NAME_WE)
  set(objects ravosk_shared_${stem})
  add_library(${objects} OBJECT "${path}")
  target_link_libraries(${objects} PUBLIC ravosk_qt_test ${S_LIBS})
  target_compile_definitions(${objects} PRIVATE ${S_DEFINITIONS})
  target_include_directories(${objects} PRIVATE ${S_INCLUDES})
  ravosk_qt_strict(${objects})
  ravosk_use_test_pch(${objects} ${S_LIBS})
  set_property(GLOBAL APPEND PROPERTY RAVOSK_SHARED_TEST_SOURCES "${path}" ${objects})
endfunction()
