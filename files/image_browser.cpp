#include "files/image_browser.h"

#include <cstring>

#include "state/browse_state.h"
#include "state/keyword_state.h"

void browser_start_values()
{
    browse_check_type = 1;
    browse_check_params = 1;
    confirm_file_deletes = 1;
    smallest_window = 6.0;
    smallest_box = 3;
    autobrowse = 0;
    std::strcpy(browse_mask, "*.gif");
    std::memset(browse_name, ' ', 12);
    browse_name[12] = '\0';
}
