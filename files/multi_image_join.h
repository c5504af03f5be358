// The joiner of piece images: x by y GIF files "kvmig_<column><row>.gif"
// (each index '0'..'9', then 'a'..) become the images of one multi-image
// GIF87a file "kelvmig.gif", each piece placed at its own position on a
// logical screen x pieces wide and y pieces high.  The pieces are deleted
// once the joined file is in place.
#pragma once
#include <cstdint>

// How a join ended.
enum class JoinOutcome : int16_t {
    written = 0,       // kelvmig.gif is in place, the pieces are deleted
    fatal_input = 1,   // a missing or unfitting piece, a bad count or size
    not_written = 3,   // a read or write error, an output that cannot be made: nothing changed
};

// Joins the pieces found in `directory` ("" for the current directory, else
// a directory name ending in "/") into kelvmig.gif there.  Prints its
// progress and problems on the console.  Whatever the outcome, an old
// kelvmig.gif is only ever replaced by a complete new one and no temporary
// copy is left behind.
JoinOutcome join_pieces_in(const char* directory, int16_t x, int16_t y);

// The makemig job in the current directory: 0 when kelvmig.gif was written,
// non-zero when it was not.  Fatal input ends the program with status 1.
int16_t assemble_multi_image_gif(int16_t x, int16_t y);
