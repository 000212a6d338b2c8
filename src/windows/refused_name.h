// Between the Windows entry and the Windows file layer: an argument that
// UTF-8 cannot carry unchanged reaches the repair procedure in a form fit
// only for showing, and must never open or create the file of that form.
#ifndef TOVRA_WINDOWS_REFUSED_NAME_H
#define TOVRA_WINDOWS_REFUSED_NAME_H

namespace tovra {

// open fails for this very string (compared by address, not by content).
void refuse_to_open(const char* shown);

} // namespace tovra

#endif
