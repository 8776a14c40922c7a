// The program's resources: menus and dialog templates, made known to the platform at start-up.
#pragma once

// Their ids are in core/ids.h.

void registerResources();
// The notebook frame's and the About page's templates.
void registerNotebookDialogs();
// The templates of the six settings pages.
void registerPageDialogs();
