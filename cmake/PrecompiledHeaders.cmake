# Precompiled headers for every C++ target of the build.
#
# Much of a translation unit's compile time here is spent parsing the same
# headers: the C++20 standard library, Qt and, in the tests, GoogleTest make
# up about 165,000 lines before a file's own code. Precompiled, they save a
# file 2 to 4 s of processor time in the tests' sanitizer build (a short test
# file 3.0 s instead of 5.0 s, a library file 2.0 s instead of 4.4 s). Each
# target reuses one of three precompiled headers, compiled once per build:
#   korubera_pch_core     standard library and Qt Core   targets without widgets
#   korubera_pch_widgets  the above with Qt Gui/Widgets  targets linking Qt6::Widgets
#   korubera_pch_tests    the above with GoogleTest      targets linking GoogleTest
# A target gets the smallest that covers what it links, so a library cannot
# use a header of a layer it does not link. The headers hold only system
# headers (no project header), so a change to the project never rebuilds them.
#
# GCC checks a precompiled header against each compile and falls back to the
# plain headers when they do not match (-Winvalid-pch says so), so the result
# is the same either way; clang refuses a mismatch instead, and the clang
# build (fuzzing) is small, so it goes without.
#
# ccache caches compiles that use a precompiled header only with
# sloppiness=pch_defines,time_macros; that is set for the compiles it
# launches, and nothing else depends on ccache.

option(KORUBERA_PCH "Precompile the standard library, Qt and GoogleTest headers" ON)

set(KORUBERA_PCH_CORE_HEADERS
  <algorithm> <array> <chrono> <cstdint> <cstring> <functional> <map> <memory>
  <optional> <set> <string> <string_view> <utility> <vector>
  <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QDateTime> <QtCore/QDir>
  <QtCore/QElapsedTimer> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QHash>
  <QtCore/QList> <QtCore/QMap> <QtCore/QObject> <QtCore/QRegularExpression>
  <QtCore/QSet> <QtCore/QSettings> <QtCore/QString> <QtCore/QStringList>
  <QtCore/QTemporaryDir> <QtCore/QTimer> <QtCore/QVariant>)
set(KORUBERA_PCH_WIDGETS_HEADERS
  <QtGui/QKeyEvent> <QtGui/QShowEvent> <QtWidgets/QApplication> <QtWidgets/QComboBox>
  <QtWidgets/QDialog> <QtWidgets/QHeaderView> <QtWidgets/QLabel> <QtWidgets/QLayout>
  <QtWidgets/QLineEdit> <QtWidgets/QMessageBox> <QtWidgets/QPushButton>
  <QtWidgets/QTableView> <QtWidgets/QWidget>)
set(KORUBERA_PCH_TESTS_HEADERS <gtest/gtest.h>)

# Every target that `target` links, directly or through other targets.
function(korubera_linked_targets target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(NOT link MATCHES "\\$<")
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(korubera_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    korubera_targets_below(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# A target's compiles through ccache accept its precompiled header.
function(korubera_pch_launcher target)
  get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
  if(launcher MATCHES "ccache")
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${launcher}")
  endif()
endfunction()

# Gives every C++ target defined so far the precompiled header it needs.
# Called once, after every directory has been added.
function(korubera_precompile_headers)
  if(NOT KORUBERA_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  korubera_targets_below(${CMAKE_SOURCE_DIR} targets)

  set(dummy ${CMAKE_BINARY_DIR}/korubera_pch.cpp)
  file(CONFIGURE OUTPUT ${dummy} CONTENT "// Compiles the precompiled headers.\n")
  # GCC uses a precompiled header only where every macro defined when it was
  # made is defined alike, so the headers are made with the definitions every
  # Qt target has (Qt Core's) and the other modules' include folders alone.
  set(gui_includes $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>
                   $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)
  add_library(korubera_pch_core OBJECT ${dummy})
  target_link_libraries(korubera_pch_core PRIVATE Qt6::Core)
  target_precompile_headers(korubera_pch_core PRIVATE ${KORUBERA_PCH_CORE_HEADERS})
  add_library(korubera_pch_widgets OBJECT ${dummy})
  target_link_libraries(korubera_pch_widgets PRIVATE Qt6::Core)
  target_include_directories(korubera_pch_widgets SYSTEM PRIVATE ${gui_includes})
  target_precompile_headers(korubera_pch_widgets PRIVATE ${KORUBERA_PCH_CORE_HEADERS}
                            ${KORUBERA_PCH_WIDGETS_HEADERS})
  set(kinds core widgets)
  if(KORUBERA_TESTS AND TARGET GTest::gtest)
    add_library(korubera_pch_tests OBJECT ${dummy})
    target_link_libraries(korubera_pch_tests PRIVATE Qt6::Core GTest::gtest)
    target_include_directories(korubera_pch_tests SYSTEM PRIVATE ${gui_includes})
    target_precompile_headers(korubera_pch_tests PRIVATE ${KORUBERA_PCH_CORE_HEADERS}
                              ${KORUBERA_PCH_WIDGETS_HEADERS} ${KORUBERA_PCH_TESTS_HEADERS})
    list(APPEND kinds tests)
  endif()
  foreach(kind IN LISTS kinds)
    # Built only as what another target needs.
    set_target_properties(korubera_pch_${kind} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
                                                          EXCLUDE_FROM_ALL ON)
    korubera_pch_launcher(korubera_pch_${kind})
  endforeach()

  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    korubera_linked_targets(${target} linked)
    if(NOT Qt6::Core IN_LIST linked)
      continue()
    endif()
    if("GTest::gtest" IN_LIST linked AND TARGET korubera_pch_tests)
      set(kind tests)
    elseif(Qt6::Widgets IN_LIST linked)
      set(kind widgets)
    else()
      set(kind core)
    endif()
    target_precompile_headers(${target} REUSE_FROM korubera_pch_${kind})
    korubera_pch_launcher(${target})
  endforeach()
endfunction()
