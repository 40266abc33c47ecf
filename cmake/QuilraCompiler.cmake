# Compiler rule, stated once for the whole project: clang++-14 or newer, or GCC 13 or newer.
# GCC 12 (Debian 12's default) destroys lambda and aggregate temporaries inside a co_await
# expression twice, and the asynchronous code is full of them. A plain `cmake -S . -B build`
# picks that compiler, so it is refused here rather than miscompiling silently.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  message(FATAL_ERROR
    "GCC ${CMAKE_CXX_COMPILER_VERSION} miscompiles temporaries inside co_await expressions. "
    "Configure with clang: cmake -S . -B build -DCMAKE_CXX_COMPILER=clang++-14 "
    "(or use a preset: cmake --preset release).")
endif()

option(QUILRA_WERROR "Turn compiler warnings into errors" OFF)
option(QUILRA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (clang, for tests)" OFF)

add_compile_options(-Wall -Wextra)
if(QUILRA_WERROR)
  add_compile_options(-Werror)
endif()

# Every literal that becomes a QString says so (QStringLiteral, QLatin1String, fromUtf8).
add_definitions(-DQT_NO_CAST_FROM_ASCII)

if(QUILRA_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUILRA_SANITIZE needs clang (-DCMAKE_CXX_COMPILER=clang++-14)")
  endif()
  # clang-14's -fsanitize=function trips over the coroutine frames QCoro builds.
  set(QUILRA_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize=function -fno-sanitize-recover=all)
  # Line tables are all a sanitizer report needs, and they build much faster than full debug info.
  add_compile_options(-O1 -gline-tables-only -fno-omit-frame-pointer ${QUILRA_SANITIZER_FLAGS})
  add_link_options(${QUILRA_SANITIZER_FLAGS})
endif()
