# Fails when a source file outside platform/ includes a Qt header (Qt
# belongs to the platform layer alone), or when a file of platform/
# includes a header of the layers above it. Run with -DROOT=<source tree>.
file(GLOB_RECURSE sources RELATIVE ${ROOT}
     ${ROOT}/app/* ${ROOT}/data/* ${ROOT}/files/* ${ROOT}/tools/* ${ROOT}/render/* ${ROOT}/resources/*
     ${ROOT}/tests/*.cpp ${ROOT}/tests/*.h ${ROOT}/bench/*.cpp ${ROOT}/bench/*.h)
set(found "")
foreach(source IN LISTS sources)
  if(NOT source MATCHES "\\.(cpp|h|hpp|cc)$")
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]|qt|Qt)")
  foreach(line IN LISTS lines)
    string(APPEND found "  ${source}: ${line}\n")
  endforeach()
endforeach()
# And nothing in platform/ includes a header of the layers above it.
file(GLOB_RECURSE layer RELATIVE ${ROOT} ${ROOT}/platform/*.cpp ${ROOT}/platform/*.h)
set(upward "")
foreach(source IN LISTS layer)
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(app|data|files|tools|render|resources)/")
  foreach(line IN LISTS lines)
    string(APPEND upward "  ${source}: ${line}\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Qt headers outside platform/:\n${found}")
endif()
if(upward)
  message(FATAL_ERROR "platform/ including the layers above it:\n${upward}")
endif()
message(STATUS "the layers keep their rules in ${ROOT}")
