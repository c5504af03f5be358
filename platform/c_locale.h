// The one rule of the program's locale: numbers are read and written with
// "." as the decimal point (files, keyword values, dialogs, text screens,
// Status and messages alike), character classes and case are those of
// ASCII, and sorted lists and dates do not change with the user's language.
//
// A run keeps the C library in the C locale only as long as nothing sets
// the process's locale; a toolkit's start does (Qt's application sets it
// from LANG and LC_*), and after it strtod, sscanf and printf's %f and %g
// follow LC_NUMERIC, isalpha and toupper LC_CTYPE, strcoll LC_COLLATE.
// So the thread that runs the program's code holds the C locale as its own
// locale, which no later change of the process's locale reaches.  The
// toolkit's thread keeps the user's locale for its own texts.
#pragma once

namespace c_locale {

// From now on the calling thread reads and writes by the C locale in every
// category, whatever the process's locale is or becomes.  Called where the
// program's code starts on a thread: the engine thread's start, and the
// display attached on the thread that started the toolkit.
void hold_on_this_thread();

}   // namespace c_locale
