# What the budget checks (LiteralCheck, LineCheck, FunctionCheck) share: reading a budget
# file, listing the sources they count, and the build step that runs them.

# Reads a budget file of lines "<number>... <path>": one number for each
# prefix given, stored as <prefix>_<path as a C identifier> in the caller.
# A missing file sets nothing.
macro(ravosk_read_budget _rb_file)
  set(_rb_prefixes ${ARGN})
  set(_rb_regex "")
  foreach(_rb_p IN LISTS _rb_prefixes)
    string(APPEND _rb_regex "([0-9]+) ")
  endforeach()
  list(LENGTH _rb_prefixes _rb_count)
  math(EXPR _rb_path_group "${_rb_count} + 1")
  if(EXISTS "${_rb_file}")
    file(STRINGS "${_rb_file}" _rb_lines REGEX "^${_rb_regex}")
    foreach(_rb_line IN LISTS _rb_lines)
      if(_rb_line MATCHES "^${_rb_regex}(.+)$")
        string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_${_rb_path_group}}" _rb_key)
        set(_rb_i 1)
        foreach(_rb_p IN LISTS _rb_prefixes)
          set(${_rb_p}_${_rb_key} ${CMAKE_MATCH_${_rb_i}})
          math(EXPR _rb_i "${_rb_i} + 1")
        endforeach()
      endif()
    endforeach()
  endif()
endmacro()

# The sources under app_dir the checks count, relative to it, sorted.
function(ravosk_budget_sources out app_dir)
  file(GLOB_RECURSE files RELATIVE "${app_dir}" "${app_dir}/*.cpp" "${app_dir}/*.h")
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# A target that runs `script` on app_dir whenever a source of the
# application, the script or its budget file changes. Further arguments are
# passed to the script as they stand (-DNAME=value).
function(ravosk_add_budget_check name app_dir script budget comment)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${app_dir}/*.cpp" "${app_dir}/*.h")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${name}.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" "-DAPP_DIR=${app_dir}" "-DSTAMP=${stamp}" ${ARGN} -P "${script}"
    DEPENDS ${sources} "${script}" "${budget}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    COMMENT "${comment}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${stamp}")
endfunction()
