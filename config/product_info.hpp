/*
 * Compile-time product and package metadata, as string views over literals. Being inline
 * constexpr, each has one definition shared by every file that includes it.
 */
#pragma once

#include <string_view>

namespace solvane {

inline constexpr std::string_view product_name = "Solvane";
inline constexpr std::string_view product_version = "1.0.0";
inline constexpr std::string_view product_identifier = "com.kestrovin.solvane";
inline constexpr std::string_view package_authors = "Vantorel, LLC";
inline constexpr std::string_view package_description = "A minimal desktop solvane.";
inline constexpr std::string_view package_name = "solvane";

} // namespace solvane
