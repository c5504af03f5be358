// Private-profile (INI) files.  Section and key names ignore case.  A write
// changes only that key's line (else adds the key at the end of its section,
// or a new section at the end of the file); every other byte is kept
// (comments, lines before the first section, CR-LF line ends).  The new text
// goes to a temporary copy that is renamed over the old file; a failed
// rename keeps the old file.
#pragma once
#include "platform/win_types.h"

// Copies the value (or the default) into `out`, at most size - 1 characters
// and a zero; returns the count copied.  A null key lists the section's keys
// (each zero-terminated, a second zero at the end).
int16_t GetPrivateProfileString(const char* section, const char* key, const char* default_text, char* out,
                                int16_t size, const char* file_name);
// The value read as a decimal integer (leading digits; the default when the
// key is missing or has none).
UINT GetPrivateProfileInt(const char* section, const char* key, int16_t default_value, const char* file_name);
// A null key removes the section, a null value removes the key.  Returns 0
// when the file cannot be written, errno then saying why (0 when unknown).
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file_name);
// The same calls on the system file "win.ini" in the current directory.
int16_t GetProfileString(const char* section, const char* key, const char* default_text, char* out, int16_t size);
UINT GetProfileInt(const char* section, const char* key, int16_t default_value);
BOOL WriteProfileString(const char* section, const char* key, const char* value);
