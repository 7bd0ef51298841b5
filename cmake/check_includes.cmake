# Include rules that the layers' include scopes cannot express on their own:
# no include path climbs with "..", around the include roots, and only the
# framework includes its private header.
#   cmake -DROOT=<source tree> -P check_includes.cmake
# Looks at src/ and tests/native/ below ROOT; fails listing every breach.
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is required")
endif()

set(private_header "framework/app_impl.hpp")
file(GLOB_RECURSE sources RELATIVE "${ROOT}"
     "${ROOT}/src/*.cpp" "${ROOT}/src/*.hpp" "${ROOT}/src/*.h"
     "${ROOT}/tests/native/*.cpp" "${ROOT}/tests/native/*.hpp" "${ROOT}/tests/native/*.h")
set(breaches "")
foreach(source IN LISTS sources)
  file(STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"]")
      continue()
    endif()
    set(path "${CMAKE_MATCH_1}")
    if(path MATCHES "(^|/)\\.\\.(/|$)")
      string(APPEND breaches "\n  ${source}: ${line}   (no \"..\" in include paths)")
    endif()
    if(path MATCHES "(^|/)app_impl\\.hpp$" AND NOT source MATCHES "^src/framework/")
      string(APPEND breaches "\n  ${source}: ${line}   (${private_header} is private to src/framework)")
    endif()
  endforeach()
endforeach()
if(breaches)
  message(FATAL_ERROR "include rules broken:${breaches}")
endif()
