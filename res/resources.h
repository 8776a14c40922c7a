// The program's resources: menus and dialog templates, made known to the platform at start-up.
#pragma once

inline constexpr unsigned long IDM_POPUP = 271;

// Dialog templates: the notebook frame and its pages.
inline constexpr unsigned long IDD_NOTEBOOK = 257;
inline constexpr unsigned long IDD_MAIL_PAGE = 258;
inline constexpr unsigned long IDD_CPU_PAGE = 259;
inline constexpr unsigned long IDD_TRAFFIC_PAGE = 260;
inline constexpr unsigned long IDD_CONNECTIVITY_PAGE = 261;
inline constexpr unsigned long IDD_MEMORY_PAGE = 262;
inline constexpr unsigned long IDD_ABOUT_PAGE = 263;
inline constexpr unsigned long IDD_GENERAL_PAGE = 264;
inline constexpr unsigned long IDD_SOURCE_PAGE = 265;

void registerResources();
// The notebook frame's and the About page's templates.
void registerNotebookDialogs();
// The templates of the six settings pages.
void registerPageDialogs();
