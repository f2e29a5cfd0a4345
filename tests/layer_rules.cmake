# The rules of the layers and of the platform's rooms, read from the
# sources' include lines. Run with -DROOT=<source tree>. Fails when
#  - a Qt header appears outside the Qt backend, the test tools
#    (tests/e2e) and packaging/;
#  - a file of platform/ includes a header of the layers above it;
#  - platform/graphics or platform/os includes anything of the layer but
#    itself and the basic types (platform/types.h);
#  - the core includes a backend's header.
file(GLOB_RECURSE sources RELATIVE ${ROOT}
     ${ROOT}/app/* ${ROOT}/data/* ${ROOT}/files/* ${ROOT}/tools/* ${ROOT}/render/* ${ROOT}/resources/*
     ${ROOT}/platform/* ${ROOT}/tests/* ${ROOT}/bench/* ${ROOT}/cmake/*)
set(problems "")
function(check_includes source pattern why)
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*${pattern}")
  foreach(line IN LISTS lines)
    string(APPEND problems "  ${source}: ${line}  (${why})\n")
  endforeach()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()
foreach(source IN LISTS sources)
  if(NOT source MATCHES "\\.(cpp|h|hpp|cc)$")
    continue()
  endif()
  if(NOT source MATCHES "^(platform/backends/qt|tests/e2e)/")
    check_includes(${source} "[<\"](Q[A-Za-z]|qt|Qt)" "Qt outside the Qt backend and the test tools")
  endif()
  if(source MATCHES "^platform/")
    check_includes(${source} "\"(app|data|files|tools|render|resources)/" "platform/ including a layer above it")
  endif()
  if(source MATCHES "^platform/(graphics|os)/")
    string(REGEX MATCH "^platform/(graphics|os)/" room "${source}")
    check_includes(${source} "\"platform/(core|backends|graphics|os)/" "")
    # The pattern above also matched the room's own headers: keep only
    # those of other rooms.
    set(kept "")
    string(REPLACE "\n" ";" entries "${problems}")
    foreach(entry IN LISTS entries)
      if(entry MATCHES "^  ${source}: .*\"${room}" OR entry STREQUAL "")
        continue()
      endif()
      if(entry MATCHES "^  ${source}: ")
        string(REPLACE "  ()" "  (graphics and os include only themselves and platform/types.h)" entry "${entry}")
      endif()
      string(APPEND kept "${entry}\n")
    endforeach()
    set(problems "${kept}")
  endif()
  if(source MATCHES "^platform/core/")
    check_includes(${source} "\"platform/backends/" "the core including a backend")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "The layers' rules are broken:\n${problems}")
endif()
message(STATUS "the layers keep their rules in ${ROOT}")
