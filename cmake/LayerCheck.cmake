# No upward include: a file may include headers of its own layer and of the
# layers below it, nothing above. Run as a build step before any layer
# compiles (ravosk_add_layer_check), or by hand:
#   cmake -DAPP_DIR=$PWD/app -DWIDGET_HEADERS=<QtWidgets include dir> -P cmake/LayerCheck.cmake
#
#   theme     theme/           theme
#   platform  platform/        platform
#   kit       widgets/common/  kit, theme, platform
#   models    models/          models
#   core      core/            core, models, platform
#   data      features/<f>/data/  a feature's stores, records and client
#                              calls: core, models, platform and any
#                              feature's data/ (never a widget)
#   features  features/        kit, theme, platform, models, core, the page
#                              contract (pages/page_registry.h), any
#                              feature's data/ and other features as below
#   widgets   widgets/<other>/ features and below, no page or screen
#   pages     pages/           features and below, no screen
#   shell     everything else  everything
#
# platform, models, core and data include no Qt Widgets header either; core
# and models include no feature (not even its data).
#
# Features are modules, each one library: features/<f>/, and each part of a
# feature in parts (bookings and rich menus), features/<f>/<part>/. A module
# includes its own headers, the kits that every feature may use
# (features/shared/ and the booking kit, features/booking/kit/), and of any
# other module only what it offers in its public/ folder
# (features/<f>/public/, features/<f>/<part>/public/). A feature in parts
# puts its parts together in its own folder and may include any of them.
# A feature's data/ folder is its data API, open to every feature like
# public/ (and to pages, phone pages and screens).
#
# Widget, page, phone and feature files outside data/ use no Qt JSON type,
# included or come through another header: what they show comes as records
# read in models/ or data/ and asked for through core/ or data/.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  # A relative folder would glob nothing from the script's own place.
  get_filename_component(APP_DIR "${APP_DIR}" ABSOLUTE)
  set(_allowed_theme info theme)
  set(_allowed_platform info platform)
  set(_allowed_kit info kit theme platform)
  set(_allowed_models info models)
  set(_allowed_core info core models platform)
  set(_allowed_data info data models core platform)
  set(_allowed_widgets info widgets features data kit theme platform models core)
  set(_allowed_features info features data kit theme platform models core)
  set(_allowed_pages info pages features data widgets kit theme platform models core)
  set(_no_widgets_layers platform models core data)

  # Known exceptions: "file pattern|included header", each with its reason.
  set(_exceptions
    # The page contract: what a page implements and how it registers.
    "^features/|pages/page_registry.h")

  # Features whose sub-folders are parts, each a module of its own.
  set(_features_in_parts booking richmenu)

  # The module of a file under features/: "<feature>/<part>" for a part, else
  # the feature's folder (its public/ folder belongs to it).
  function(_module_of rel out)
    string(REGEX REPLACE "^features/" "" inner "${rel}")
    string(REPLACE "/" ";" parts "${inner}")
    list(LENGTH parts n)
    list(GET parts 0 module)
    if(module IN_LIST _features_in_parts AND n GREATER 2)
      list(GET parts 1 part)
      if(NOT part STREQUAL "public")
        set(module "${module}/${part}")
      endif()
    endif()
    set(${out} ${module} PARENT_SCOPE)
  endfunction()

  # Why a feature's include of another feature's header is refused, or "".
  function(_feature_problem rel target_rel out)
    _module_of("${rel}" from)
    _module_of("${target_rel}" to)
    set(problem "")
    if(NOT from STREQUAL to
       AND NOT to STREQUAL "shared" AND NOT to STREQUAL "booking/kit"
       AND NOT target_rel MATCHES "^features/([^/]+/)?[^/]+/public/"
       AND NOT to MATCHES "^${from}/")
      set(problem "the ${from} feature may not include \"${target_rel}\", a private header of ${to}: use what ${to} offers in its public/ folder, or move what both use to features/shared/")
    endif()
    set(${out} "${problem}" PARENT_SCOPE)
  endfunction()

  function(_reads_no_json rel out)
    set(result OFF)
    if(rel MATCHES "^(widgets|pages|mobile|features)/" AND NOT rel MATCHES "^features/[^/]+/data/")
      set(result ON)
    endif()
    set(${out} ${result} PARENT_SCOPE)
  endfunction()

  function(_layer_of rel out)
    if(rel MATCHES "^theme/")
      set(layer theme)
    elseif(rel MATCHES "^platform/")
      set(layer platform)
    elseif(rel MATCHES "^widgets/common/")
      set(layer kit)
    elseif(rel MATCHES "^models/")
      set(layer models)
    elseif(rel STREQUAL "app_info.h")
      set(layer info)  # the build's constants (name, version): every layer may read them
    elseif(rel MATCHES "^core/")
      set(layer core)
    elseif(rel MATCHES "^widgets/")
      set(layer widgets)
    elseif(rel MATCHES "^features/[^/]+/data/")
      set(layer data)
    elseif(rel MATCHES "^features/")
      set(layer features)
    elseif(rel MATCHES "^pages/")
      set(layer pages)
    else()
      set(layer shell)
    endif()
    set(${out} ${layer} PARENT_SCOPE)
  endfunction()

  set(_widget_headers)
  if(WIDGET_HEADERS AND IS_DIRECTORY "${WIDGET_HEADERS}")
    file(GLOB _widget_headers RELATIVE "${WIDGET_HEADERS}" "${WIDGET_HEADERS}/*")
  endif()

  file(GLOB_RECURSE _files RELATIVE "${APP_DIR}" "${APP_DIR}/*.cpp" "${APP_DIR}/*.h")
  set(_violations 0)
  foreach(rel IN LISTS _files)
    _layer_of("${rel}" layer)
    _reads_no_json("${rel}" json_free)
    if(layer STREQUAL "shell" AND NOT json_free)
      continue()
    endif()
    if(json_free)
      # A JSON type that came through another header is JSON read all the same.
      file(STRINGS "${APP_DIR}/${rel}" json_lines REGEX "QJson[A-Za-z]+")
      foreach(line IN LISTS json_lines)
        if(NOT line MATCHES "^[ \t]*//" AND NOT line MATCHES "#[ \t]*include")
          string(REGEX MATCH "QJson[A-Za-z]+" used "${line}")
          message("app/${rel}: widget, page and phone files read no JSON: ${used} (take a record from data/)")
          math(EXPR _violations "${_violations} + 1")
        endif()
      endforeach()
    endif()
    get_filename_component(dir "${rel}" DIRECTORY)
    file(STRINGS "${APP_DIR}/${rel}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      set(problem "")
      if(json_free AND line MATCHES "include[ \t]*<(QtCore/)?(QJson[A-Za-z]*)>")
        set(problem "widget, page and phone files read no JSON: <${CMAKE_MATCH_2}> (take a record from models/)")
      elseif(layer STREQUAL "shell")
        continue()
      elseif(line MATCHES "include[ \t]*\"([^\"]+)\"")
        set(target "${CMAKE_MATCH_1}")
        # Quoted names are looked up beside the file first, then from app/.
        if(dir AND EXISTS "${APP_DIR}/${dir}/${target}")
          cmake_path(SET target_rel NORMALIZE "${dir}/${target}")
        else()
          cmake_path(SET target_rel NORMALIZE "${target}")
        endif()
        if(target_rel MATCHES "^\\.\\./")
          continue() # outside the application
        endif()
        _layer_of("${target_rel}" target_layer)
        if(layer STREQUAL "features" AND target_layer STREQUAL "features")
          _feature_problem("${rel}" "${target_rel}" problem)
        elseif(NOT target_layer IN_LIST _allowed_${layer})
          set(problem "the ${layer} layer may not include \"${target}\" (${target_layer})")
          foreach(exception IN LISTS _exceptions)
            string(REPLACE "|" ";" parts "${exception}")
            list(GET parts 0 file_pattern)
            list(GET parts 1 header)
            if(rel MATCHES "${file_pattern}" AND target_rel STREQUAL header)
              set(problem "")
            endif()
          endforeach()
        endif()
      elseif(layer IN_LIST _no_widgets_layers AND line MATCHES "include[ \t]*<([^>]+)>")
        set(target "${CMAKE_MATCH_1}")
        string(REGEX REPLACE "^QtWidgets/" "" name "${target}")
        if(target MATCHES "^QtWidgets(/|$)" OR name IN_LIST _widget_headers)
          set(problem "the ${layer} layer has no widgets: <${target}> is a Qt Widgets header")
        endif()
      endif()
      if(problem)
        # The line number, so that editors can jump to it.
        file(READ "${APP_DIR}/${rel}" text)
        string(FIND "${text}" "${line}" at)
        string(SUBSTRING "${text}" 0 ${at} before)
        string(REGEX REPLACE "[^\n]" "" newlines "${before}")
        string(LENGTH "${newlines}" number)
        math(EXPR number "${number} + 1")
        message("app/${rel}:${number}: ${problem}")
        math(EXPR _violations "${_violations} + 1")
      endif()
    endforeach()
  endforeach()

  if(_violations GREATER 0)
    message(FATAL_ERROR "${_violations} include(s) break the layer or feature rules (see cmake/LayerCheck.cmake)")
  endif()
  if(STAMP)
    file(TOUCH "${STAMP}")
  endif()
  return()
endif()

# A target that runs the check whenever a source of the application changes;
# the layers depend on it, so a violation stops the build before compiling.
function(ravosk_add_layer_check name app_dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${app_dir}/*.cpp" "${app_dir}/*.h")
  get_target_property(widget_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
  set(widget_headers "")
  foreach(d IN LISTS widget_dirs)
    if(d MATCHES "/QtWidgets$")
      set(widget_headers "${d}")
    endif()
  endforeach()
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${name}.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" "-DAPP_DIR=${app_dir}" "-DWIDGET_HEADERS=${widget_headers}"
            "-DSTAMP=${stamp}" -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    DEPENDS ${sources} "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    COMMENT "Checking that no include reaches above its layer"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${stamp}")
endfunction()
