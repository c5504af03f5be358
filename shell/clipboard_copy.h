// Copy: the image as a packed DIB with its colours, its palette and a
// device-dependent bitmap on the clipboard.
#pragma once
#include <cstdint>

// The failure text when memory cannot hold the copy.
inline constexpr const char* clipboard_memory_text = "Not Enough Free Memory to Copy to the Clipboard";

void copy_to_clipboard();
