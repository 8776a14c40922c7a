// Wiping what a secret's exchange left on the stack below its caller.
#pragma once

// Overwrites the stack area below the caller's frame, where the routines it called had their
// frames. The C library copies a password with vector registers, which keep it after the copy;
// the dynamic linker saves every vector register on the stack when it binds a routine at its
// first call, and other routines leave pieces in their frames. Wiping the line that held the
// password does not reach those copies; this does, when called as the exchange ends.
void wipeStackBelow();
