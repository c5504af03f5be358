/*
 * Turns the rows of an evolver form into the parallel label and value arrays that the text value
 * form takes, runs it on a stacked screen, and copies the values back by row index. The copy back
 * happens whatever key ended the form, so the caller decides what Escape discards.
 */
#include "engine/evolver/evolver_form_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "services/text/text_screens.h"
#include "services/text/text_value_form.h"

int16_t run_evolver_form_on_text_screen(EvolverForm& form)
{
    const size_t count = form.rows.size();
    std::vector<PromptValue> values(count);
    std::vector<const char*> labels(count);
    for (size_t k = 0; k < count; ++k) {
        const EvolverFormRow& row = form.rows[k];
        PromptValue& value = values[k];
        // Borrowed from the row's string: form.rows must not grow or change its labels until the
        // value form returns.
        labels[k] = row.label.c_str();
        switch (row.type) {
        case 'y':
        case 'i':
            value.type = static_cast<uint16_t>(row.type);
            value.integer = row.value;
            break;
        case 'd':
            value.type = 'd';
            value.number = row.number;
            break;
        case 'l': {
            // The list needs the length of its longest word; for the gene modes that is 6, from
            // "random" and "spread".
            int16_t width = 0;
            for (int16_t w = 0; w < row.word_count; ++w)
                width = std::max<int16_t>(width, static_cast<int16_t>(std::strlen(row.words[w])));
            value.type = 'l';
            value.list = ListChoice{row.value, width, row.words, row.word_count};
            break;
        }
        default:
            // A row of another type carries no value, and the copy back below leaves it untouched.
            value.type = '*';
            break;
        }
    }
    stackscreen();
    const int16_t saved_topic = help_topic;
    help_topic = form.help_topic;
    const int16_t key = text_value_form(form.title.c_str(), static_cast<int16_t>(count), labels.data(),
                                        values.data(), form.fkey_mask, nullptr);
    help_topic = saved_topic;
    restore_stacked_screen();
    for (size_t k = 0; k < count; ++k) {
        EvolverFormRow& row = form.rows[k];
        switch (row.type) {
        case 'y':
        case 'l': row.value = values[k].list.current; break;   // a yes/no row comes back as a list
        case 'i': row.value = values[k].integer; break;
        case 'd': row.number = values[k].number; break;
        default: break;
        }
    }
    return key;
}
