#pragma once
// The build's version, one value for the application, the command line and the package.

#include <string_view>

namespace tessary {

inline constexpr std::string_view versionDeTessary{TESSARY_VERSION};

} // namespace tessary
