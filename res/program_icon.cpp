/*
 * Passes the window class, the icon images and their separately defined count to the platform.
 */
#include "res/program_icon.h"

void registerProgramIdentity() { pm::setProgramIdentity(kWindowClass, programIconImages, programIconImageCount); }
