# Fails when a library's sources include a header of a library above it.
#
#   cmake -DSRC=<folder of the library folders> -P check_layers.cmake
#
# The libraries stand in one line, lowest first; a library may include headers of its own and of
# those before it, except that a logic library never includes a window layer's header. A file
# belongs to the library of the longest folder that holds it; an include names a header by its
# path below a library folder that holds it or below SRC, or relative to the including file
# ("../items/x.h"), in quotes or in angle brackets (includes that name no header of ours are
# system headers).

set(LAYERS
  core           logic
  core/ui        ui
  reader         logic
  schema         logic
  calc           logic
  calc/ui        ui
  items          logic
  items/ui       ui
  reports/engine logic
  reports        logic
  reports/output logic
  reports/ui     ui
  projectwin     ui
  app            ui)

if(NOT SRC OR NOT IS_DIRECTORY "${SRC}")
  message(FATAL_ERROR "check_layers: SRC is not a folder: '${SRC}'")
endif()

set(folders)
set(index 0)
list(LENGTH LAYERS n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR k "${i} + 1")
  list(GET LAYERS ${i} folder)
  list(GET LAYERS ${k} kind)
  list(APPEND folders "${folder}")
  set("RANK_${folder}" ${index})
  set("KIND_${folder}" ${kind})
  math(EXPR index "${index} + 1")
endforeach()

# The library folder of a path relative to SRC (longest match), or empty.
function(owner_of rel out)
  set(best "")
  foreach(f ${folders})
    string(LENGTH "${f}" len)
    string(LENGTH "${best}" blen)
    string(FIND "${rel}" "${f}/" at)
    if(at EQUAL 0 AND len GREATER blen)
      set(best "${f}")
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.cpp")
list(SORT files)

# Every header by its path below its library's folder.
set(problems)
foreach(rel ${files})
  if(NOT rel MATCHES "\\.h$")
    continue()
  endif()
  owner_of("${rel}" lib)
  if(NOT lib)
    continue()
  endif()
  # Below its own folder, below every library folder that holds it ("ui/form_base.h" from core)
  # and below SRC.
  set(keys "${rel}")
  foreach(f ${folders})
    string(FIND "${rel}" "${f}/" at)
    if(at EQUAL 0)
      string(LENGTH "${f}/" plen)
      string(SUBSTRING "${rel}" ${plen} -1 key)
      list(APPEND keys "${key}")
    endif()
  endforeach()
  foreach(key ${keys})
    if(DEFINED "H_${key}" AND NOT "${H_${key}}" STREQUAL "${lib}")
      list(APPEND problems "${key} is a header of both ${H_${key}} and ${lib}")
    endif()
    set("H_${key}" "${lib}")
  endforeach()
endforeach()

set(checked 0)
foreach(rel ${files})
  owner_of("${rel}" lib)
  if(NOT lib)
    list(APPEND problems "${rel} is in no library of the line")
    continue()
  endif()
  file(STRINGS "${SRC}/${rel}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  get_filename_component(here "${SRC}/${rel}" DIRECTORY)
  foreach(line ${lines})
    if(NOT line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
      continue()
    endif()
    set(inc "${CMAKE_MATCH_1}")
    # A path relative to the including file counts by where it leads.
    if(inc MATCHES "^\\.")
      get_filename_component(abs "${here}/${inc}" ABSOLUTE)
      file(RELATIVE_PATH inc "${SRC}" "${abs}")
    endif()
    if(NOT DEFINED "H_${inc}")
      continue()
    endif()
    set(target "${H_${inc}}")
    math(EXPR checked "${checked} + 1")
    if(RANK_${target} GREATER RANK_${lib})
      list(APPEND problems "${rel} includes ${inc} of ${target}, which lies above ${lib}")
    elseif(KIND_${lib} STREQUAL "logic" AND KIND_${target} STREQUAL "ui")
      list(APPEND problems "${rel} includes ${inc} of the window layer ${target}, but ${lib} is logic")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Includes against the order of the layers:\n  ${text}")
endif()
message(STATUS "Layers: ${checked} includes of our headers, all downwards")
