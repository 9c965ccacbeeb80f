/*
 * Fixed error texts that the host, IPv4, IPv6 and URL parsers pass to shell::error when they
 * refuse input. Each is a string literal with static storage, so a pointer to it stays valid.
 */
#pragma once

// The texts a URL that cannot be read is refused with.
namespace solvane::update::url_errors {

inline constexpr char const* relative_without_base = "relative URL without a base";
inline constexpr char const* relative_with_opaque_base =
    "relative URL with a cannot-be-a-base base";
inline constexpr char const* empty_host = "empty host";
inline constexpr char const* invalid_port = "invalid port number";
inline constexpr char const* invalid_ipv4 = "invalid IPv4 address";
inline constexpr char const* invalid_ipv6 = "invalid IPv6 address";
inline constexpr char const* invalid_domain_character = "invalid domain character";
inline constexpr char const* invalid_international_domain = "invalid international domain name";

} // namespace solvane::update::url_errors
