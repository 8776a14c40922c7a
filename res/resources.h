// The program's resources: menus and dialog templates, made known to the platform at start-up.
#pragma once

inline constexpr unsigned long IDM_POPUP = 271;

void registerResources();
