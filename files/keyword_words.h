// The words and letters that keywords take as values, one list per keyword
// field.  The handlers match their values against these lists, and the
// keyword reference (tools/reference_docs) prints them from the same lists,
// so the two cannot disagree.
#pragma once
#include <cstdint>

struct KeywordWord {
    const char* word;
    int16_t code;       // what the handler stores for it
    int16_t flag = 0;   // a second setting some words carry (adapter: mono display)
};

// How a list is matched against the value.
enum class KeywordWordMatch : uint8_t {
    whole_value,       // the whole value equals the word (values are lower case)
    value_beginning,   // the value begins with the word, case-blind
    first_letter,      // the first character of the field is the word's one letter
};

struct KeywordWordList {
    const char* keyword;
    int16_t field;             // 1 for the first "/"-separated field
    KeywordWordMatch match;
    const KeywordWord* words;
    int16_t count;
};

namespace keyword_words {
// The words of a yes/no value (code 1 yes, 0 no); any other word is neither.
extern const KeywordWord yes_no[4];
extern const KeywordWord inside_whole[4];
extern const KeywordWord inside_beginning[5];
extern const KeywordWord outside[8];
extern const KeywordWord bailoutest[7];
extern const KeywordWord symmetry[6];
extern const KeywordWord passes[9];
extern const KeywordWord logmode[3];
extern const KeywordWord adapter[6];
extern const KeywordWord textsafe[4];
extern const KeywordWord autokey[2];
extern const KeywordWord recordcolors[3];
extern const KeywordWord orbitdrawmode[3];
extern const KeywordWord julibrot_3d_mode[4];
extern const KeywordWord attenuate[4];
extern const KeywordWord linefeed[3];
} // namespace keyword_words

// Every list, in the order of the keyword table.
const KeywordWordList* keyword_word_lists_begin();
int keyword_word_list_count();

// The word of `list` that `value` matches by the list's rule; null when none.
// For first-letter lists `value` is the field's text.
const KeywordWord* match_keyword_word(const KeywordWordList& list, const char* value);
template <int N>
const KeywordWord* match_keyword_word(const KeywordWord (&words)[N], KeywordWordMatch match, const char* value)
{
    return match_keyword_word(KeywordWordList{"", 1, match, words, int16_t(N)}, value);
}
