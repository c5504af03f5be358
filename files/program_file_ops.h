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

// Those lists are written to a copy beside their name (its name `prefix`
// and six hexadecimal digits) that takes the name once the list is closed,
// so that a full disk or a kill leaves the file the name held.  A name that
// is no regular file (a FIFO, a socket, a device) is neither opened nor
// replaced: "Can't write <name>: <why>" is said as above, `refused` is set
// and null returned.  Null too, `refused` clear and errno saying why, when
// no copy could be made.
FILE* open_list_copy(const char* name, const char* prefix, std::string& copy_path, bool& refused);
// Closes the copy and renames it over the name: true when the list is in
// place; else the copy is removed, the name keeps what it held, and false
// after "Can't write <name>: <the reason>".
bool close_list_copy(FILE* stream, const char* name, std::string& copy_path);

// Opens the settings file read at every start (kvsetup.ini) for reading; null
// when it cannot be opened.  A name that is no regular file (a FIFO, whose
// reading would wait for a writer, a socket, a device) is not read: said
// once a run, "Can't read <name>: <why>", and the run goes on without it.
FILE* open_settings_file(const char* name);
