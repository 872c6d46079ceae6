# Batched translation units: a target's sources compiled a few at a time as
# one file that includes them. Most of a unit's compile time goes to the
# headers it shares with its neighbours, so a batch costs a little more than
# one of its sources and far less than all of them (about half the compile
# time of the app's libraries). Worth it for a cold build (CI, the first
# start); an edit recompiles its whole batch, so developers' own builds keep
# it off unless they ask.
#
# CMake's UNITY_BUILD would do this with absolute paths in the generated
# files, which the compiler cache then never serves to a clone in another
# folder; these batches include their sources by relative path.
#
# Sources of one folder go together, the ones that carry their moc output
# apart from the rest (they are compiled with one warning less). Files of one
# batch share a translation unit, so names in anonymous namespaces must be
# distinct within a folder: a clash is a compile error in this build.
option(RAVOSK_UNITY "Compile the app's libraries and the stand-in in batches of sources" OFF)
set(RAVOSK_UNITY_BATCH 8 CACHE STRING "Sources per batch when RAVOSK_UNITY is on")

function(ravosk_unity target)
  if(NOT RAVOSK_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(moc_root "${binary_dir}/${target}_moc")
  set(out_root "${binary_dir}/${target}_unity")
  set(keys)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$" OR source MATCHES "_autogen/")
      continue()
    endif()
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    get_source_file_property(header_only "${source}" HEADER_FILE_ONLY)
    if(header_only)
      continue()
    endif()
    get_filename_component(dir "${source}" DIRECTORY)
    string(FIND "${source}" "${moc_root}/" at)
    if(at EQUAL 0)
      # Its one option is the one its batch is compiled with.
      file(RELATIVE_PATH folder "${moc_root}" "${dir}")
      set(kind moc)
    else()
      # A source built with flags of its own stays on its own.
      set(own OFF)
      foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS SKIP_PRECOMPILE_HEADERS)
        get_source_file_property(value "${source}" ${property})
        if(value)
          set(own ON)
        endif()
      endforeach()
      if(own)
        continue()
      endif()
      file(RELATIVE_PATH folder "${source_dir}" "${dir}")
      set(kind plain)
    endif()
    string(MAKE_C_IDENTIFIER "${kind}_${folder}" key)
    if(NOT key IN_LIST keys)
      list(APPEND keys "${key}")
      set(files_${key})
      set(folder_${key} "${folder}")
      set(kind_${key} "${kind}")
    endif()
    list(APPEND files_${key} "${source}")
  endforeach()

  foreach(key IN LISTS keys)
    set(files ${files_${key}})
    list(SORT files)
    list(LENGTH files count)
    if(count LESS 2)
      continue()
    endif()
    set(out_dir "${out_root}")
    if(folder_${key})
      string(APPEND out_dir "/${folder_${key}}")
    endif()
    set(index 0)
    set(batch)
    set(number 0)
    foreach(source IN LISTS files)
      list(APPEND batch "${source}")
      math(EXPR index "${index} + 1")
      list(LENGTH batch size)
      if(size EQUAL RAVOSK_UNITY_BATCH OR index EQUAL count)
        set(unit "${out_dir}/${kind_${key}}_${number}.cpp")
        set(content "// Generated: compiled as one unit.\n")
        foreach(member IN LISTS batch)
          file(RELATIVE_PATH rel "${out_dir}" "${member}")
          string(APPEND content "#include \"${rel}\"\n")
          set_source_files_properties("${member}" PROPERTIES HEADER_FILE_ONLY ON)
        endforeach()
        file(CONFIGURE OUTPUT "${unit}" CONTENT "${content}" @ONLY)
        set_source_files_properties("${unit}" PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
        if(kind_${key} STREQUAL "moc")
          set_source_files_properties("${unit}" PROPERTIES
            COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:Clang>:-Wno-unused-private-field>")
        endif()
        target_sources(${target} PRIVATE "${unit}")
        set(batch)
        math(EXPR number "${number} + 1")
      endif()
    endforeach()
  endforeach()
endfunction()
