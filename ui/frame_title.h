// The frame's title names the machine the meters show.
#pragma once

// "Tarvex Monitor" for this computer, "Tarvex Monitor - HOST" while the meters show the machine
// of the source URL; set on the main frame.
void showSourceInTitle();
