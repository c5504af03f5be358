// The view's six corners as one value, for tests that set a view and read
// it back.
#pragma once
#include "state/engine_state.h"

namespace test_support {

struct View {
    double xmin, xmax, ymin, ymax, x3rd, y3rd;
};

inline View current_view() { return {view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd}; }

inline void set_view(const View& v)
{
    view_xmin = v.xmin;
    view_xmax = v.xmax;
    view_ymin = v.ymin;
    view_ymax = v.ymax;
    view_x3rd = v.x3rd;
    view_y3rd = v.y3rd;
}

}  // namespace test_support
