/*
 * Holds the fixed words that keyword values may take, each with the code it stands for, and the
 * matcher that looks a value up in them. The arrays come first; the table below ties them to a
 * keyword, a field and a matching rule, and match_keyword_word applies that rule word by word.
 * Nothing here is modified at run time.
 */
#include "files/keyword_words.h"

#include <cstring>
#include <strings.h>

namespace keyword_words {
// This list has no row in the table below, so a walk over the table does not meet it.
const KeywordWord yes_no[4] = {{"yes", 1}, {"y", 1}, {"no", 0}, {"n", 0}};
// Inside colouring modes: a whole word, or a value beginning with one of the
// prefixes ("epsilon" is eps, "period" per, ...).
const KeywordWord inside_whole[4] = {{"zmag", -59}, {"bof60", -60}, {"bof61", -61}, {"maxiter", -1}};
const KeywordWord inside_beginning[5] = {{"eps", -100}, {"star", -101}, {"per", -102}, {"fmo", -103}, {"ata", -104}};
const KeywordWord outside[8] = {{"iter", -1}, {"real", -2}, {"imag", -3}, {"mult", -4},
                                {"summ", -5}, {"atan", -6}, {"fmod", -7}, {"tdis", -8}};
const KeywordWord bailoutest[7] = {{"mod", 0}, {"real", 1}, {"imag", 2}, {"or", 3},
                                   {"and", 4}, {"manh", 5}, {"manr", 6}};
const KeywordWord symmetry[6] = {{"xaxis", 1}, {"yaxis", 2}, {"xyaxis", 3}, {"origin", 4}, {"pi", 5}, {"none", 0}};
// The code is the character itself, so "1" gives '1' (49 in ASCII), not the number 1.
const KeywordWord passes[9] = {{"1", '1'}, {"2", '2'}, {"3", '3'}, {"g", 'g'}, {"b", 'b'},
                               {"t", 't'}, {"s", 's'}, {"d", 'd'}, {"o", 'o'}};
// The log palette's mode (code) and its automatic choice (flag).
const KeywordWord logmode[3] = {{"f", 1, 0}, {"t", 2, 0}, {"a", 0, 1}};
// The display class (code) and a monochrome display (flag).
const KeywordWord adapter[6] = {{"egamono", 3, 1}, {"hgc", 1, 1}, {"ega", 3, 0},
                                {"cga", 2, 0},     {"mcga", 4, 0}, {"vga", 5, 0}};
const KeywordWord textsafe[4] = {{"n", 2}, {"y", 1}, {"b", 3}, {"s", 4}};
const KeywordWord autokey[2] = {{"record", 2}, {"play", 1}};
const KeywordWord recordcolors[3] = {{"y", 'y'}, {"c", 'c'}, {"a", 'a'}};
const KeywordWord orbitdrawmode[3] = {{"l", 'l'}, {"r", 'r'}, {"f", 'f'}};
const KeywordWord julibrot_3d_mode[4] = {{"monocular", 0}, {"lefteye", 1}, {"righteye", 2}, {"red-blue", 3}};
const KeywordWord attenuate[4] = {{"n", 0}, {"l", 1}, {"m", 2}, {"h", 3}};
// Needs whole-value matching: by beginning, "crlf" would stop at "cr" and give 1 instead of 0.
const KeywordWord linefeed[3] = {{"cr", 1}, {"lf", 2}, {"crlf", 0}};
} // namespace keyword_words

namespace {

using M = KeywordWordMatch;
namespace w = keyword_words;

// The count comes from sizeof, so `words` must be a real array; a pointer would compile and give a
// wrong count.
#define LIST(keyword, field, match, words) {keyword, field, match, words, int16_t(sizeof words / sizeof words[0])}
// "inside" has two rows, one for each matching rule, so a search that stops at its first row
// misses values such as "eps".
const KeywordWordList lists[] = {
    LIST("inside", 1, M::whole_value, w::inside_whole),
    LIST("inside", 1, M::value_beginning, w::inside_beginning),
    LIST("outside", 1, M::whole_value, w::outside),
    LIST("bailoutest", 1, M::whole_value, w::bailoutest),
    LIST("symmetry", 1, M::whole_value, w::symmetry),
    LIST("passes", 1, M::first_letter, w::passes),
    LIST("logmode", 1, M::first_letter, w::logmode),
    LIST("adapter", 1, M::whole_value, w::adapter),
    LIST("textsafe", 1, M::first_letter, w::textsafe),
    LIST("autokey", 1, M::whole_value, w::autokey),
    LIST("recordcolors", 1, M::first_letter, w::recordcolors),
    LIST("orbitdrawmode", 1, M::first_letter, w::orbitdrawmode),
    LIST("3dmode", 1, M::whole_value, w::julibrot_3d_mode),
    LIST("attenuate", 1, M::first_letter, w::attenuate),
    LIST("linefeed", 1, M::whole_value, w::linefeed),
};
#undef LIST

} // namespace

const KeywordWordList* keyword_word_lists_begin() { return lists; }
int keyword_word_list_count() { return int(sizeof lists / sizeof lists[0]); }

// The first matching word in list order wins. The result points into the word array, not into
// `list`, so it stays valid when `list` is a temporary, as in the template overload.
const KeywordWord* match_keyword_word(const KeywordWordList& list, const char* value)
{
    for (int k = 0; k < list.count; ++k) {
        const KeywordWord& word = list.words[k];
        switch (list.match) {
        case KeywordWordMatch::whole_value:
            if (std::strcmp(value, word.word) == 0)
                return &word;
            break;
        case KeywordWordMatch::value_beginning:
            // The length is the word's, so "Period" matches "per" and gives -102, while the
            // shorter "pe" does not match.
            if (strncasecmp(value, word.word, std::strlen(word.word)) == 0)
                return &word;
            break;
        case KeywordWordMatch::first_letter:
            // Later characters are ignored and case counts: for passes, "time" gives 't' but "T"
            // gives no match.
            if (value[0] != '\0' && value[0] == word.word[0])
                return &word;
            break;
        }
    }
    // Test for null before reading the code, since 0 is also the code of real words such as "none"
    // and "mod".
    return nullptr;
}
