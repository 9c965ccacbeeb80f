#pragma once

#include <string>
#include <string_view>

namespace shell {

// The shell's bridge bundle: defines the page's global `nativeHost` with `core.invoke`.
[[nodiscard]] std::string_view bridge_bundle_script();

// The per-process invoke channel the bundle talks through; it carries the invoke key, so it is
// made at run time and never part of the context.
[[nodiscard]] std::string invoke_channel_script(std::string_view invoke_key);

} // namespace shell
