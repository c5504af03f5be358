// The entry of the Qt display module (pelgrave-qt.so), which the program
// loads only for a run with a real window.
#include "platform/display_module.h"
#include "platform/qt/qt_display.h"
#include "platform/qt/qt_display_reach.h"

extern "C" __attribute__((visibility("default"))) const display_module::Entry* pelgrave_display_module()
{
    static const display_module::Entry entry = {
        display_module::interface_version,
        display_module::protocol_layout(),
        qt_display::display_fault,
        qt_display::attach,
        qt_display::main_loop,
        qt_display::engine_finished,
    };
    return &entry;
}
