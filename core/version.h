// The program's name and version, as the About page, --version and the package show them.
#pragma once

inline constexpr const char kProgramName[] = "Tarvex Monitor";
inline constexpr const char kProgramVersion[] = "2.04";
inline constexpr const char kProgramBuild[] = "151";
