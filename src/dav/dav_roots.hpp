#pragma once
// The public root certificates the request proxy trusts, taken from the CA
// bundle of the build machine and compiled in (PEM, one per element). The
// system's certificate store is never read at run time.
#include <span>
#include <string_view>

std::span<const std::string_view> dav_public_roots();
