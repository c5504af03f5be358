// Temporary files of plainpic that must not outlive the program: the work
// file and the output's temporary copy.  They are removed on every exit,
// including SIGINT, SIGTERM and SIGHUP.
#pragma once

// Remembers `path` as the work file to delete on exit (nullptr forgets
// it).  The output's copy is remembered by the replacement routines.
void set_work_file_path(const char* path);

// Deletes every remembered file and forgets it.
void remove_temporary_files();

// Installs the handlers that delete the remembered files when the program
// is ended by SIGINT, SIGTERM or SIGHUP.
void install_temporary_file_cleanup();
