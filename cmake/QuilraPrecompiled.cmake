# Precompiled Qt, QCoro, JSON and standard headers. Most of a translation unit's compile time
# here goes into parsing them, once per file; precompiled, each target parses them once.
# -DQUILRA_PCH=OFF builds without, which also shows a file that does not include what it uses.
option(QUILRA_PCH "Precompile the Qt and standard headers of every target" ON)

set(quilra_pch_core
  <algorithm> <atomic> <cmath> <cstdint> <functional> <memory> <mutex> <optional> <string> <vector>
  <QtCore/QByteArray> <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QList> <QtCore/QObject>
  <QtCore/QPointer> <QtCore/QString> <QtCore/QStringList> <QtCore/QTimer>
  <QtGui/QColor> <QtGui/QImage> <QtGui/QPainter>
  <QCoro/QCoroTask> <nlohmann/json.hpp>)
set(quilra_pch_widgets
  <QtGui/QMouseEvent> <QtGui/QPainterPath>
  <QtWidgets/QAbstractButton> <QtWidgets/QApplication> <QtWidgets/QBoxLayout> <QtWidgets/QLabel>
  <QtWidgets/QPushButton> <QtWidgets/QToolButton> <QtWidgets/QWidget>)
set(quilra_pch_tests <gtest/gtest.h> <QtTest/QTest>)

if(QUILRA_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Without the timestamp ccache can cache files built against the header.
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

# quilra_precompile(target [WIDGETS] [TESTS]): the core set, plus the widget headers and the
# test frameworks' headers where the target uses them.
function(quilra_precompile target)
  if(NOT QUILRA_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "WIDGETS;TESTS" "" "" ${ARGN})
  set(headers ${quilra_pch_core})
  if(ARG_WIDGETS)
    list(APPEND headers ${quilra_pch_widgets})
  endif()
  if(ARG_TESTS)
    list(APPEND headers ${quilra_pch_tests})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
