// The program's file services as the operations of a replacement copy, so
// that every file pelgrave writes goes through its safe-new-file routines
// and through the failures its tests inject.
#pragma once
#include "files/replace/replace.h"

const ReplacementFileOps& program_file_ops();

// A stream written straight to its name (the lists of orbit points and
// notes that grow while an image is drawn) that could not be opened or
// written: "<what> <name>: <the reason>", and a batch run ends 3.
void refuse_written_stream(const char* what, const char* name, int reason);
// Closes such a stream: true when every write went through; else false after
// "Can't write <name>: <the reason>" as above.
bool close_written_stream(FILE* stream, const char* name);
