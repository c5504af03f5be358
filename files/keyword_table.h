// The one table of keyword names.  Every keyword of the language has a row;
// a row whose handler is still null reports "not available in this build:
// <name>=" and refuses.  To build a keyword: write its handler in the family
// file files/keyword_rows_<family>.cpp, declare it in that family's header,
// and name it in its row in keyword_table.cpp (tests may also install a
// handler at run time with set_keyword_handler).
#pragma once
#include <cstdint>

#include "files/keyword_frame.h"

struct KeywordRow {
    const char* name;
    KeywordHandler handler;   // null: not built yet
    bool startup_only;        // refused in a parameter entry unless debugflag 110
};

// Finds the row whose name equals `name` exactly; null when there is none.
KeywordRow* find_keyword_row(const char* name);

// True for a keyword whose value names a file or directory: its value keeps
// the case it was given.
bool keyword_value_names_file(const char* name);

// Installs (or replaces) the handler of the named keyword and returns the
// previous one through `previous` (may be null).  False when no row has the
// name.
bool set_keyword_handler(const char* name, KeywordHandler handler, KeywordHandler* previous = nullptr);

// All rows, in table order.
KeywordRow* keyword_rows_begin();
int keyword_row_count();

// Default routines of the keyword families, run in order by
// set_default_options and reset_fractal_defaults; each list ends with null.
using KeywordDefaultsRoutine = void (*)();
extern KeywordDefaultsRoutine const option_default_routines[];
extern KeywordDefaultsRoutine const fractal_default_routines[];
