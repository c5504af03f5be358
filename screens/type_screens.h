// The text-screen road to a fractal type: the sorted type list, the choice
// of a file entry for the types that need one, and the type-parameter form.
#pragma once
#include <cstdint>

// 1 while the type-parameter form serves julibrot or *julibrot: the type
// list then offers the julibrot orbit types.
extern int16_t choosing_julibrot_orbit;

// The text shown below the type-parameter form's rows ("" none).
constexpr int EXTRA_INFO_SIZE = 2048;
extern char extra_info_text[EXTRA_INFO_SIZE];

// One entry of the type list: the name cut to 14 characters and the type.
struct TypeChoice {
    char name[15];
    int16_t type;
};
constexpr int TYPE_CHOICES_MAX = 200;

// The type command: -1 nothing accepted or tried (the old type back), 0 a
// new type and its parameters accepted, 1 a type tried and abandoned and the
// list then left (the tried type stays current with its defaults).
int16_t select_fractal_type();
// The list: the chosen type index, or -1.
int16_t choose_fractal_type(int16_t current);
// The list's key routine: F2 shows the highlighted type's help; always 0.
int16_t type_list_help_key(int16_t key, int16_t index);
// Makes new_type current with its file entry, defaults and parameters: 0
// accepted, 1 abandoned.
int16_t apply_fractal_type_choice(int16_t new_type, int16_t old_type);

// The type-parameter form: 1 something changed, 0 Enter with nothing
// changed, -1 Escape with nothing changed.  options_command is 1 from the
// shell's parameter command.
int16_t edit_type_parameters(int16_t options_command);

// The lines of a help text that the form shows for a type's help label:
// lines that begin with a blank (up to four leading blanks dropped), at
// most 16, up to the first empty or blank-only (at most four blanks) line,
// the first line without a leading blank, or a control character below 16;
// no trailing line ends.
void keep_help_label_lines(const char* help_text, char* out, int out_size);
// The text of a help label (at most 2000 characters) into buffer; 0 when
// there is none.  The help file reader is not in this build: none.
extern int16_t (*read_help_label_text)(int16_t label, char* buffer, int size);
