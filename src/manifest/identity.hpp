#pragma once
// The product's identity, compiled in.
#include <string_view>

namespace manifest {
inline constexpr std::string_view PRODUCT_NAME = "Orlinde Razadozaz";
inline constexpr std::string_view VERSION = "0.1.1";
// Reverse-DNS application identifier; also the service name of every
// credential-store entry.
inline constexpr std::string_view APP_IDENTIFIER = "org.orlinde.razadozaz.desktop";
inline constexpr std::string_view PACKAGE_NAME = "orlinde-workspace-native";
inline constexpr std::string_view PACKAGE_DESCRIPTION = "Orlinde Razadozaz native shell";
}  // namespace manifest
