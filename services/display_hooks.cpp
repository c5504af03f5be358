/*
 * Holds the pixel hooks with working defaults from start-up; a reset overwrites whatever was
 * installed without saving it.
 */
#include "services/display_hooks.h"

#include "services/dib.h"

PixelWriter write_pixel_hook = dib_put_pixel;
PixelWriter plot_hook = dib_put_pixel;
PixelReader read_pixel_hook = dib_get_pixel;
RowOutput row_output_hook = dib_out_line;

void reset_display_hooks()
{
    write_pixel_hook = dib_put_pixel;
    plot_hook = dib_put_pixel;
    read_pixel_hook = dib_get_pixel;
    row_output_hook = dib_out_line;
}
