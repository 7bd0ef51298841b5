# Turns PEM files into a C++ source that defines
#   std::span<const std::string_view> <FUNCTION>()
# holding every certificate found in them, one element each.
#   cmake -DINPUTS=a.pem|b.pem -DOUTPUT=out.cpp -DFUNCTION=name -P dav_embed_roots.cmake
# (inputs separated by '|', which survives a custom command's arguments).
if(NOT INPUTS OR NOT OUTPUT OR NOT FUNCTION)
  message(FATAL_ERROR "INPUTS, OUTPUT and FUNCTION are required")
endif()

string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(body "")
set(count 0)
foreach(input IN LISTS INPUTS)
  file(READ "${input}" pem)
  string(REGEX MATCHALL "-----BEGIN CERTIFICATE-----[A-Za-z0-9+/=\r\n]+-----END CERTIFICATE-----" certs "${pem}")
  foreach(cert IN LISTS certs)
    string(REPLACE "\r" "" cert "${cert}")
    string(APPEND body "    R\"PEM(${cert}\n)PEM\",\n")
    math(EXPR count "${count} + 1")
  endforeach()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no certificate found in ${INPUTS}")
endif()

file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUTS} by dav_embed_roots.cmake; do not edit.
#include <span>
#include <string_view>

namespace {
constexpr std::string_view ROOTS[] = {
${body}};
}  // namespace

std::span<const std::string_view> ${FUNCTION}();
std::span<const std::string_view> ${FUNCTION}() { return ROOTS; }
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
message(STATUS "${FUNCTION}: ${count} certificates")
