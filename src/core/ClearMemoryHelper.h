#pragma once
// Gives unused memory back to the operating system.

// Windows: trims the process working set as far as the system allows; with glibc: returns the
// free heap pages (malloc_trim). Then processes the pending events, so handlers may run inside.
// Elsewhere it does nothing.
void TrimWorkingSet();
