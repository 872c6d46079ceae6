# Warnings, sanitizers and the strict Qt flags, applied to every target of ours.
add_compile_options(-Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wcast-qual
                    -Wno-missing-field-initializers)
# A local that hides another local.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-Wshadow-uncaptured-local)
  # ccache reuses a precompiled header only when it carries no build time.
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
  # The driver finds <header>.pch beside the header by itself. A plain
  # -include keeps a path ccache rewrites relative to the checkout; the
  # -Xclang form CMake writes would tie every result to its folder.
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
  # LLVM's linker, where installed: links the sanitized tests several times
  # faster than GNU ld.
  find_program(RAVOSK_LLD ld.lld)
  if(RAVOSK_LLD AND NOT WIN32)
    add_link_options(-fuse-ld=lld)
  endif()
else()
  add_compile_options(-Wshadow=local)
endif()
if(RAVOSK_WERROR)
  add_compile_options(-Werror)
endif()
if(RAVOSK_SANITIZE AND NOT WIN32)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # Line tables are all a sanitizer's stack trace needs, and full debug
  # information is most of the compile time of this build.
  add_compile_options(-g1)
  add_link_options(-fsanitize=address,undefined)
  # Test and benchmark code is compiled with AddressSanitizer alone: the
  # undefined-behaviour checks on each of its pointers cost a third of its
  # compile time, and the product code it drives keeps them.
  set(RAVOSK_TEST_CODE_OPTIONS -fno-sanitize=undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Clang links its sanitizer runtime statically into executables only, so
    # our shared libraries (linked with --no-undefined) take the shared one,
    # found beside the compiler at run time.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                    OUTPUT_VARIABLE ravosk_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(ravosk_asan_dir "${ravosk_asan_runtime}" DIRECTORY)
    add_link_options(-shared-libasan "-Wl,-rpath,${ravosk_asan_dir}")
  endif()
endif()

# Strict string and connect rules for everything built on Qt.
function(ravosk_qt_strict target)
  target_compile_definitions(${target} PRIVATE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_USE_QSTRINGBUILDER
    QT_NO_FOREACH
    QT_NO_KEYWORDS
    QT_DISABLE_DEPRECATED_UP_TO=0x060400)
endfunction()

# A precompiled header holds the absolute paths of its folder, so ccache would
# never reuse a result of another checkout for the files built with it. Told
# to (CCACHE_PCH_EXTSUM), it hashes "<pch>.sum" instead: the
# header list and the versions of the compiler and of the packages the
# headers come from, which is all that makes two checkouts' headers differ
# (the flags and definitions are in each file's own command line).
if(NOT DEFINED RAVOSK_PCH_PACKAGES)
  execute_process(COMMAND dpkg-query -W "-f=\${Package}=\${Version} "
                          qt6-base-dev qt6-svg-dev libcpp-httplib-dev nlohmann-json3-dev
                          libsqlite3-dev libssl-dev libstdc++-12-dev
                  OUTPUT_VARIABLE _packages ERROR_QUIET)
  if(_packages STREQUAL "")
    # Not a Debian machine: no stable description, so no .sum (no reuse).
    set(_packages "")
  endif()
  set(RAVOSK_PCH_PACKAGES "${_packages}" CACHE INTERNAL "versions behind the precompiled headers")
endif()

function(ravosk_pch_sum target)
  if(RAVOSK_PCH_PACKAGES STREQUAL "" OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  get_target_property(headers ${target} PRECOMPILE_HEADERS)
  get_target_property(binary_dir ${target} BINARY_DIR)
  file(GENERATE OUTPUT "${binary_dir}/CMakeFiles/${target}.dir/cmake_pch.hxx.pch.sum"
       CONTENT "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}\n${RAVOSK_PCH_PACKAGES}\n${headers}\n")
endfunction()
