# The meta-object code of a library's headers, compiled with the header's own
# source file: for foo.h with foo.cpp beside it, one moc step writes
# moc_foo.cpp and the target compiles a generated file that includes foo.cpp
# and then moc_foo.cpp, in place of foo.cpp (what "#include "moc_foo.cpp""
# at the end of foo.cpp would do, without touching it).
#
# AUTOMOC would run every moc of the target in one step that all of its
# compiles wait for, then compile all of its output as one file whose include
# paths hold a hash of the checkout's folder (a clone elsewhere never reuses
# it from the compiler cache). Here each moc is a small step that runs beside
# the compiles, adds no translation unit, and every path in the generated
# files is relative to the build folder, so the cache serves them to any
# clone. moc also gets only the target's include folders, not the system's,
# which makes it about three times cheaper with the same output.
#
# The headers are picked when CMake configures (the layers glob their
# sources with CONFIGURE_DEPENDS). AUTOMOC stays on for everything not picked
# here: a header that no source of its folder includes, or one that gains
# Q_OBJECT later.
function(ravosk_moc_with_sources target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(absolute_sources)
  foreach(source IN LISTS sources)
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    list(APPEND absolute_sources "${source}")
  endforeach()
  list(SORT absolute_sources)
  set(defines "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  set(flags "$<$<BOOL:${defines}>:-D$<JOIN:$<REMOVE_DUPLICATES:${defines}>,\n-D>\n>$<$<BOOL:${includes}>:-I$<JOIN:$<REMOVE_DUPLICATES:${includes}>,\n-I>\n>")
  set(hosts)
  foreach(header IN LISTS absolute_sources)
    if(NOT header MATCHES "\\.h$")
      continue()
    endif()
    # The markers AUTOMOC looks for, at the start of a line.
    file(STRINGS "${header}" found REGEX "^[ \t]*(Q_OBJECT|Q_GADGET|Q_NAMESPACE)" LIMIT_COUNT 1)
    if(NOT found)
      continue()
    endif()
    # The source it goes with: the one beside it of the same name (for a
    # feature's public header in public/, the one of its name in the folder
    # above), else the first one in its folder that includes it (a header of
    # small classes that a bigger file implements).
    get_filename_component(header_dir "${header}" DIRECTORY)
    get_filename_component(header_name "${header}" NAME)
    get_filename_component(stem "${header}" NAME_WE)
    set(cpp "${header_dir}/${stem}.cpp")
    if(NOT cpp IN_LIST absolute_sources AND header_dir MATCHES "/public$")
      get_filename_component(above "${header_dir}" DIRECTORY)
      set(cpp "${above}/${stem}.cpp")
    endif()
    if(NOT cpp IN_LIST absolute_sources)
      set(cpp "")
      foreach(candidate IN LISTS absolute_sources)
        get_filename_component(candidate_dir "${candidate}" DIRECTORY)
        if(candidate MATCHES "\\.cpp$" AND candidate_dir STREQUAL header_dir)
          file(STRINGS "${candidate}" includes_it REGEX "^#include \"([^\"]*/)?${header_name}\"" LIMIT_COUNT 1)
          if(includes_it)
            set(cpp "${candidate}")
            break()
          endif()
        endif()
      endforeach()
      if(NOT cpp)
        continue() # AUTOMOC's
      endif()
    endif()
    file(RELATIVE_PATH header_rel "${source_dir}" "${header}")
    # Beside the unit that includes it: the source's folder.
    get_filename_component(cpp_dir "${cpp}" DIRECTORY)
    file(RELATIVE_PATH rel "${source_dir}" "${cpp_dir}")
    set(out_dir "${binary_dir}/${target}_moc")
    if(rel)
      string(APPEND out_dir "/${rel}")
    endif()
    set(moc "${out_dir}/moc_${stem}.cpp")
    file(GENERATE OUTPUT "${moc}_parameters" CONTENT "${flags}-o\n${moc}\n${header}\n")
    add_custom_command(OUTPUT "${moc}"
      COMMAND Qt6::moc "@${moc}_parameters"
      DEPENDS "${header}" "${moc}_parameters" Qt6::moc
      COMMENT "moc ${target}: ${header_rel}"
      VERBATIM)
    set_source_files_properties("${moc}" PROPERTIES
      GENERATED ON HEADER_FILE_ONLY ON SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
    set_source_files_properties("${header}" PROPERTIES SKIP_AUTOMOC ON)
    target_sources(${target} PRIVATE "${moc}")
    string(MD5 key "${cpp}")
    if(NOT key IN_LIST hosts)
      list(APPEND hosts "${key}")
      set(host_${key} "${cpp}")
      set(mocs_${key})
    endif()
    list(APPEND mocs_${key} "moc_${stem}.cpp")
  endforeach()

  # AUTOMOC's step does not run again when only its list of headers changes,
  # and its old output would still hold the headers taken from it here: have
  # it run when that list changes (first of all when a build folder of
  # before this came in is configured again).
  get_target_property(taken ${target} SOURCES)
  list(FILTER taken INCLUDE REGEX "_moc/.*moc_[^/]*\\.cpp$")
  set(record "${binary_dir}/${target}_moc/taken_from_automoc.txt")
  set(before "")
  if(EXISTS "${record}")
    file(READ "${record}" before)
  endif()
  if(NOT before STREQUAL "${taken}")
    file(REMOVE "${binary_dir}/${target}_autogen/timestamp")
    file(WRITE "${record}" "${taken}")
  endif()

  # Each such source and its moc output as one translation unit, with the
  # same name so that the object keeps it.
  foreach(key IN LISTS hosts)
    set(cpp "${host_${key}}")
    file(RELATIVE_PATH rel "${source_dir}" "${cpp}")
    get_filename_component(folder "${rel}" DIRECTORY)
    get_filename_component(name "${cpp}" NAME)
    set(out_dir "${binary_dir}/${target}_moc")
    if(folder)
      string(APPEND out_dir "/${folder}")
    endif()
    set(unit "${out_dir}/${name}")
    file(RELATIVE_PATH from_unit "${out_dir}" "${cpp}")
    set(content "// Generated: ${rel} with its moc output.\n#include \"${from_unit}\"\n")
    foreach(moc IN LISTS mocs_${key})
      string(APPEND content "#include \"${moc}\"\n")
    endforeach()
    file(CONFIGURE OUTPUT "${unit}" CONTENT "${content}" @ONLY)
    set_source_files_properties("${cpp}" PROPERTIES HEADER_FILE_ONLY ON)
    # With the moc output beside them, all of a class's members are defined
    # in one file, which lets Clang report private fields it could not judge
    # before; the source alone is held to what it was held to before.
    set_source_files_properties("${unit}" PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON
      COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:Clang>:-Wno-unused-private-field>")
    target_sources(${target} PRIVATE "${unit}")
  endforeach()
endfunction()

# The moc of source files that include their own "<name>.moc" (the tests'
# classes), as one step per file with the target's include folders only, like
# the headers above; AUTOMOC keeps the rest.
function(ravosk_moc_included target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(out_dir "${binary_dir}/${target}_moc")
  set(defines "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  set(flags "$<$<BOOL:${defines}>:-D$<JOIN:$<REMOVE_DUPLICATES:${defines}>,\n-D>\n>$<$<BOOL:${includes}>:-I$<JOIN:$<REMOVE_DUPLICATES:${includes}>,\n-I>\n>")
  set(any OFF)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    get_filename_component(name "${source}" NAME_WE)
    file(STRINGS "${source}" found REGEX "^#include \"${name}\\.moc\"" LIMIT_COUNT 1)
    if(NOT found)
      continue()
    endif()
    set(moc "${out_dir}/${name}.moc")
    # A build folder from before this step holds AUTOMOC's copy, which comes
    # first on the include path and would stay stale.
    file(REMOVE "${binary_dir}/${target}_autogen/include/${name}.moc")
    file(GENERATE OUTPUT "${moc}_parameters" CONTENT "${flags}-o\n${moc}\n${source}\n")
    add_custom_command(OUTPUT "${moc}"
      COMMAND Qt6::moc "@${moc}_parameters"
      DEPENDS "${source}" "${moc}_parameters" Qt6::moc
      COMMENT "moc ${target}: ${name}.cpp"
      VERBATIM)
    set_source_files_properties("${moc}" PROPERTIES
      GENERATED ON HEADER_FILE_ONLY ON SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
    set_source_files_properties("${source}" PROPERTIES SKIP_AUTOMOC ON)
    target_sources(${target} PRIVATE "${moc}")
    set(any ON)
  endforeach()
  if(any)
    target_include_directories(${target} PRIVATE "${out_dir}")
  endif()
endfunction()

# AUTOMOC runs a step and compiles its output for every target it is on,
# even when the steps above left it nothing to do (most tests, every
# benchmark): about a minute and a half of a cold two-core build. Off where
# no source it would read carries a marker. Called once, at the end of the
# top folder, for every target below `dir`.
function(ravosk_automoc_where_needed dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(automoc ${target} AUTOMOC)
    if(NOT automoc)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(needed OFF)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(h|hpp|cpp|cc|cxx)$")
        continue()
      endif()
      get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
      set(read)
      get_source_file_property(skip "${path}" TARGET_DIRECTORY ${target} SKIP_AUTOMOC)
      if(NOT skip)
        list(APPEND read "${path}")
      endif()
      # AUTOMOC also reads the header of a source's name beside it.
      if(path MATCHES "\\.(cpp|cc|cxx)$")
        string(REGEX REPLACE "\\.[a-z]+$" ".h" header "${path}")
        get_source_file_property(skip "${header}" TARGET_DIRECTORY ${target} SKIP_AUTOMOC)
        if(EXISTS "${header}" AND NOT skip)
          list(APPEND read "${header}")
        endif()
      endif()
      foreach(file IN LISTS read)
        if(NOT EXISTS "${file}")
          set(needed ON) # made by the build: cannot be read yet
          break()
        endif()
        file(STRINGS "${file}" found LIMIT_COUNT 1 REGEX
          "^[ \t]*(Q_OBJECT|Q_GADGET|Q_GADGET_EXPORT|Q_NAMESPACE|Q_NAMESPACE_EXPORT|Q_PLUGIN_METADATA)|^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*/)?(moc_[^\">]*\\.cpp|[^\">]*\\.moc)[\">]")
        if(found)
          set(needed ON)
          break()
        endif()
      endforeach()
      if(needed)
        break()
      endif()
    endforeach()
    if(NOT needed)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    ravosk_automoc_where_needed("${subdir}")
  endforeach()
endfunction()
