// Before Qt starts: whether the display it would use can be reached, so that
// a run whose display is not there ends as a run without one (Qt's own start
// would abort the process); and, once Qt runs, the watch for a display that
// is lost.
#pragma once
#include <string>
#include <vector>

namespace qt_display {

// The platforms Qt tries, in its order: QT_QPA_PLATFORM's list when it is
// set, else "wayland" first when WAYLAND_DISPLAY is set or the session is a
// Wayland one, then "xcb".  A platform's options (after ':') are dropped.
std::vector<std::string> platforms_tried();

// "" when one of the platforms Qt tries reaches its display; else
// "cannot connect to the display <name>" with every display named (", nor
// to the display <name>" for each further one) and a reason where there is
// one beyond the connection.
std::string display_fault_text();

// The Entry's check: null, or the fault (in a static buffer).  When the
// display is reached, it also starts the watch for its loss: Qt's report
// of a broken connection ends the program through display_module's
// display_lost.
const char* display_fault();

}   // namespace qt_display
