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

# One counted item (a file, a function) over the plain limit, against its
# ceiling in the budget read with prefix _budget: with UPDATE appends
# "<count> <item>" to _out, never raising a ceiling; without, reports an item
# over its ceiling. Either way counts such an item in _over. Uses the caller's
# UPDATE, _seeding, _out and _over; `advice` ends each message.
macro(ravosk_budget_item _bi_item _bi_count _bi_limit _bi_advice)
  string(MAKE_C_IDENTIFIER "${_bi_item}" _bi_key)
  set(_bi_ceiling ${_bi_limit})
  set(_bi_kept ${_bi_count})
  if(DEFINED _budget_${_bi_key})
    set(_bi_ceiling ${_budget_${_bi_key}})
  elseif(_seeding)
    set(_bi_ceiling ${_bi_count})
  endif()
  if(${_bi_count} GREATER _bi_ceiling)
    math(EXPR _over "${_over} + 1")
    set(_bi_kept ${_bi_ceiling})
    if(UPDATE)
      message("app/${_bi_item}: ${_bi_count} lines, ceiling ${_bi_ceiling}: regenerating does not raise it; ${_bi_advice}")
    elseif(DEFINED _budget_${_bi_key})
      message("app/${_bi_item}: ${_bi_count} lines, budget ${_bi_ceiling}: ${_bi_advice}")
    else()
      message("app/${_bi_item}: ${_bi_count} lines, over ${_bi_limit}: ${_bi_advice}")
    endif()
  endif()
  # Regenerating only lowers: an item over a ceiling it never had stays out.
  if(UPDATE AND (${_bi_count} LESS_EQUAL _bi_ceiling OR DEFINED _budget_${_bi_key} OR _seeding))
    string(APPEND _out "${_bi_kept} ${_bi_item}\n")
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
