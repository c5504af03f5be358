// The screen aspect ratio that the image file being read asks for (set by
// the GIF header reader; 0.75 once the shell accepts the file's mode).
// Declared here until the image reader takes it over.
#pragma once

extern float file_aspect_ratio;
