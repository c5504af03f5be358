/*
 * Turns help source text into the bytes of the help file, or into a list of error messages and no
 * file. Parsing collects coded topic text, labels, links and contents entries; names are resolved
 * only after all sources are read, so a link may point forward. Then the links' words are patched
 * in place, the topics are cut into screen pages, and a trial run of the document formatter finds
 * the printed page of link targets. Patching never changes a text's length, which keeps the
 * recorded offsets valid until the file is written.
 */
#include "files/help_core/help_compiler.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "files/help_core/help_document.h"
#include "files/help_core/help_labels.h"
#include "files/help_core/help_text.h"

namespace {

// A byte range within the topic's text. The margin is -1 for a topic's first page and otherwise
// the next_margin with which the page before it ended.
struct Page {
    uint16_t offset, length;
    int16_t margin;
};

// `text` holds coded bytes, not source characters, and `pages` stays empty until pass 1 of
// help_compile.
struct Topic {
    std::string title;
    std::vector<uint8_t> text;
    std::vector<Page> pages;
    std::string where;
};

// A label's position. The topic is kept as an index, not a pointer, because the topics vector
// moves its elements as it grows.
struct Place {
    int topic;
    int32_t offset;
    std::string where;
};

// A link still to be resolved: `target` is the name as written, and `offset` finds the code byte
// whose six following bytes are filled in later.
struct Link {
    int topic;
    int32_t offset;   // of the code byte
    std::string target;
    std::string where;
};

// `names` are labels as written; help_compile turns them into topic numbers in entry.topics, since
// a label may be defined after the entry that uses it.
struct Entry {
    HelpContentsEntry entry;
    std::vector<std::string> names;
    std::string where;
};

// A string of nothing but blanks gives an empty one: `a` reaches the end, and the second loop then
// has nothing left to cut.
std::string trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        --b;
    return s.substr(a, b - a);
}

// Low byte first, so 0x1234 is appended as 34 12. set16 uses the same order.
void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v & 0xFFFF));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// Overwrites two bytes that must already exist (at + 1 below out.size()). It fills fields that
// were first emitted as zeros: the link words and the topic offset table.
void set16(std::vector<uint8_t>& out, size_t at, uint16_t v)
{
    out[at] = static_cast<uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// One object parses all sources in turn, so the current topic and the paragraph columns carry over
// from one source to the next. Errors are collected and parsing goes on, so one run can report
// several.
class Compiler {
public:
    std::vector<std::string> errors;
    std::vector<Topic> topics;
    std::map<std::string, std::vector<Place>> labels;
    std::vector<Link> links;
    std::vector<Entry> entries;

    void parse(const HelpSourceFile& source)
    {
        // A byte-order mark that some editors begin a file with is no text.
        const bool marked = source.text.compare(0, 3, "\xEF\xBB\xBF") == 0;
        std::istringstream in(marked ? source.text.substr(3) : source.text);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            where_ = source.name + ":" + std::to_string(number);
            // getline leaves the '\r' of a CR LF line end in place, and in a verbatim line
            // emit_inline would reject it as a control character.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            parse_line(line);
        }
        // Ends a paragraph still open at the end of a source, so that the first line of the next
        // source is not joined to it.
        close_paragraph();
    }

    void error(const std::string& where, const std::string& message) { errors.push_back(where + ": " + message); }

private:
    std::string where_;
    bool paragraph_open_ = false;
    int first_ = 0, indent_ = 0;

    // Gives the text of the newest topic. With no topic yet it reports the error and adds an
    // untitled one, so callers have a place to write and the message comes only once. The pointer
    // holds only until `topics` grows.
    std::vector<uint8_t>* text()
    {
        if (topics.empty()) {
            error(where_, "text before the first ~topic");
            topics.push_back(Topic{"", {}, {}, where_});
        }
        return &topics.back().text;
    }

    void emit(uint8_t b) { text()->push_back(b); }

    // Does nothing when no paragraph is open, so it can be called ahead of any code that must not
    // fall inside one.
    void close_paragraph()
    {
        if (paragraph_open_) {
            emit(HELP_CODE_NEWLINE);
            paragraph_open_ = false;
        }
    }

    // Text with links and escapes; stops at the first error.
    void emit_inline(const std::string& s, bool in_link)
    {
        // Each round takes one character, one escape or one whole link. A backslash that ends the
        // string is no escape and is emitted as itself.
        for (size_t k = 0; k < s.size(); ++k) {
            const char c = s[k];
            if (c == '\\' && k + 1 < s.size()) {
                const char n = s[++k];
                if (n == 'x') {
                    // k stands on the 'x', so the digits are at k + 1 and k + 2; with fewer
                    // characters left, hex is empty and fails the size test.
                    const std::string hex = k + 2 < s.size() ? s.substr(k + 1, 2) : std::string();
                    char* end = nullptr;
                    const long v = std::strtol(hex.c_str(), &end, 16);
                    if (hex.size() != 2 || end == nullptr || *end != '\0') {
                        error(where_, "\\x needs two hexadecimal digits");
                        return;
                    }
                    // The literal code goes first so that the byte after it is read as a character
                    // even if its value equals that of a code.
                    emit(HELP_CODE_LITERAL);
                    emit(static_cast<uint8_t>(v));
                    k += 2;
                } else if (n == ' ') {
                    emit(HELP_CODE_LITERAL);
                    emit(' ');
                } else if (n == 's') {
                    // For "\s12;" k stands on the 's': count becomes "12", the blanks code and the
                    // byte 12 are emitted, and k moves on to the ';'. The upper limit of 255 is
                    // what the one count byte can hold.
                    const size_t semi = s.find(';', k);
                    const std::string count = semi == std::string::npos ? "" : s.substr(k + 1, semi - k - 1);
                    char* end = nullptr;
                    const long v = std::strtol(count.c_str(), &end, 10);
                    if (count.empty() || *end != '\0' || v < 1 || v > 255) {
                        error(where_, "\\s needs a count of 1 to 255 and a ';'");
                        return;
                    }
                    emit(HELP_CODE_BLANKS);
                    emit(static_cast<uint8_t>(v));
                    k = semi;
                } else {
                    emit(static_cast<uint8_t>(n));
                }
                continue;
            }
            if (c == '{' && !in_link) {
                // Looks for the first '|' and the closing '}', stepping over escaped characters so
                // that "\|" and "\}" can be part of the text. A '}' met before any '|' ends the
                // search and counts as an error.
                size_t bar = std::string::npos, close = std::string::npos;
                for (size_t j = k + 1; j < s.size(); ++j) {
                    if (s[j] == '\\') {
                        ++j;
                        continue;
                    }
                    if (s[j] == '|' && bar == std::string::npos)
                        bar = j;
                    if (s[j] == '}') {
                        close = j;
                        break;
                    }
                }
                if (bar == std::string::npos || close == std::string::npos || bar > close) {
                    error(where_, "a link needs {text|target}");
                    return;
                }
                // The position is taken before the code byte is emitted, because help_compile
                // patches relative to that byte. A link is the code, six bytes for three words,
                // the shown text and a closing code, so "{Help|x}" takes 1 + 6 + 4 + 1 = 12 bytes.
                std::vector<uint8_t>* t = text();
                links.push_back(Link{static_cast<int>(topics.size() - 1), static_cast<int32_t>(t->size()),
                                     trim(s.substr(bar + 1, close - bar - 1)), where_});
                emit(HELP_CODE_LINK);
                for (int z = 0; z < 6; ++z)
                    emit(0);
                emit_inline(s.substr(k + 1, bar - k - 1), true);
                emit(HELP_CODE_LINK);
                k = close;
                continue;
            }
            if (c == '{' || c == '}' || c == '|') {
                if (in_link) {
                    error(where_, "'{', '|' and '}' inside a link need a '\\'");
                    return;
                }
            }
            if (static_cast<unsigned char>(c) < 32 && c != '\t') {
                error(where_, "control character in text");
                return;
            }
            emit(c == '\t' ? ' ' : static_cast<uint8_t>(c));
        }
    }

    // The first character of the untrimmed line decides its kind, so an indented '~' or '#' is
    // paragraph text.
    void parse_line(const std::string& line)
    {
        if (!line.empty() && line[0] == '#')
            return;
        if (!line.empty() && line[0] == '~') {
            directive(line);
            return;
        }
        if (!line.empty() && line[0] == '|') {
            close_paragraph();
            emit_inline(line.substr(1), false);
            emit(HELP_CODE_NEWLINE);
            return;
        }
        if (!line.empty() && line[0] == '>') {
            close_paragraph();
            emit(HELP_CODE_CENTER);
            emit_inline(trim(line.substr(1)), false);
            emit(HELP_CODE_NEWLINE);
            return;
        }
        const std::string words = trim(line);
        if (words.empty()) {
            // Empty lines ahead of the first ~topic are ignored; text() would report them as text
            // outside a topic.
            if (topics.empty())
                return;
            // After a paragraph this gives two newline codes: one ends the paragraph's last line,
            // the other is the empty line itself.
            close_paragraph();
            emit(HELP_CODE_NEWLINE);
            return;
        }
        // The paragraph code is followed by its two columns, one byte each. Later lines are joined
        // with a single blank, since trim has removed their own.
        if (!paragraph_open_) {
            emit(HELP_CODE_PARAGRAPH);
            emit(static_cast<uint8_t>(first_));
            emit(static_cast<uint8_t>(indent_));
            paragraph_open_ = true;
        } else {
            emit(' ');
        }
        emit_inline(words, false);
    }

    void directive(const std::string& line)
    {
        // For "~topic Colors" the blank is at 6, so name is substr(1, 5), "topic", and rest is
        // "Colors".
        const size_t space = line.find(' ');
        const std::string name = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
        const std::string rest = space == std::string::npos ? "" : trim(line.substr(space + 1));
        if (name == "topic") {
            // Must come before the new topic is added, or the newline code would land in the new
            // topic's text.
            close_paragraph();
            if (rest.empty() || rest.size() > 76)
                error(where_, "a topic title has 1 to 76 characters");
            // Added even when the title was rejected, so that the lines after it do not run into
            // the topic before.
            topics.push_back(Topic{rest, {}, {}, where_});
            first_ = indent_ = 0;
        } else if (name == "label") {
            if (rest.empty() || rest.find(' ') != std::string::npos) {
                error(where_, "~label needs one name");
                return;
            }
            // A label does not close the paragraph, so it can mark a place inside one. Its offset
            // is that of the next byte to be emitted.
            std::vector<uint8_t>* t = text();
            labels[rest].push_back(Place{static_cast<int>(topics.size() - 1), static_cast<int32_t>(t->size()), where_});
        } else if (name == "para") {
            int first = -1, indent = -1;
            if (std::sscanf(rest.c_str(), "%d %d", &first, &indent) != 2 || first < 0 || indent < 0 || first > 60 ||
                indent > 60) {
                error(where_, "~para needs two columns of 0 to 60");
                return;
            }
            // The columns are emitted only when a paragraph opens, so an open one must end here
            // for the new values to reach the text that follows.
            close_paragraph();
            first_ = first;
            indent_ = indent;
        } else if (name == "page") {
            close_paragraph();
            emit(HELP_CODE_PAGE);
        } else if (name == "doc" || name == "enddoc") {
            close_paragraph();
            emit(HELP_CODE_DOC);
        } else if (name == "screen" || name == "endscreen") {
            close_paragraph();
            emit(HELP_CODE_SCREEN);
        } else if (name == "contents") {
            contents(rest);
        } else {
            error(where_, "unknown directive ~" + name);
        }
    }

    // "new 2.1 | Colors | a b" gives flag 1, number "2.1", title "Colors" and the names a and b.
    // Flag 1 makes the printed document start the entry on a new page.
    void contents(std::string rest)
    {
        Entry e;
        e.where = where_;
        if (rest.rfind("new ", 0) == 0) {
            e.entry.flags = 1;
            rest = rest.substr(4);
        }
        const size_t a = rest.find('|');
        const size_t b = a == std::string::npos ? a : rest.find('|', a + 1);
        if (b == std::string::npos) {
            error(where_, "~contents needs NUMBER | TITLE | NAMES");
            return;
        }
        e.entry.number = trim(rest.substr(0, a));
        e.entry.title = trim(rest.substr(a + 1, b - a - 1));
        // The limits here and below keep the number, the title and the list of topics within the
        // single length or count byte each has in the file.
        if (e.entry.number.size() > 80 || e.entry.title.size() > 80)
            error(where_, "a contents number or title is longer than 80 characters");
        std::istringstream names(rest.substr(b + 1));
        std::string n;
        while (names >> n)
            e.names.push_back(n);
        if (e.names.empty() || e.names.size() > 255)
            error(where_, "a contents entry lists 1 to 255 topics");
        entries.push_back(e);
    }
};

// The compiled tables in memory: the measuring run reads through them.
class MemorySource : public HelpDocumentSource {
public:
    // Keeps references and pointers, not copies, so all four arguments must outlive the object.
    // `page` is the measuring sink's current page.
    MemorySource(const std::vector<Topic>& topics, const std::vector<Entry>& entries, std::vector<int>* start_pages,
                 const int* page)
        : topics_(topics), entries_(entries), start_pages_(start_pages), page_(page)
    {
    }
    bool next_entry(HelpContentsEntry& entry) override
    {
        if (next_ >= entries_.size())
            return false;
        entry = entries_[next_++].entry;
        return true;
    }
    bool topic_text(uint16_t topic, std::vector<uint8_t>& text) override
    {
        if (topic >= topics_.size())
            return false;
        // Notes the page current when the topic is first asked for; later requests leave it alone.
        // The link step falls back on it for a topic that printed no words.
        if ((*start_pages_)[topic] < 0)
            (*start_pages_)[topic] = *page_;
        text = topics_[topic].text;
        return true;
    }
    // The third word of the link is the page, and 0xFFFF there means that no page reference is
    // printed.
    bool link_has_page(const uint8_t* link) override { return help_link_word(link, 2) != 0xFFFF; }

private:
    const std::vector<Topic>& topics_;
    const std::vector<Entry>& entries_;
    std::vector<int>* start_pages_;
    const int* page_;
    size_t next_ = 0;
};

// Prints nothing and only records on which page each word falls. It accepts every page, so the
// measuring run is never cut short.
class MeasuringSink : public HelpDocumentSink {
public:
    explicit MeasuringSink(size_t topics) : seen(topics) {}
    int page = 0;
    // Per topic: (offset, page) of every word and link, in print order.
    std::vector<std::vector<std::pair<int32_t, int>>> seen;
    bool page_start(int p) override
    {
        page = p;
        return true;
    }
    void page_end() override {}
    void write(const char*, int) override {}
    void write_repeat(char, int) override {}
    void heading(const HelpContentsEntry&) override {}
    void at_text(uint16_t topic, int32_t offset, int p) override
    {
        if (topic < seen.size())
            seen[topic].emplace_back(offset, p);
    }
};

}   // namespace

HelpCompileResult help_compile(const std::vector<HelpSourceFile>& sources)
{
    return help_compile(sources, help_label_registry, help_label_registry_size);
}

HelpCompileResult help_compile(const std::vector<HelpSourceFile>& sources, const HelpLabelInfo* registry_rows,
                               int registry_size)
{
    // The registry map below holds pointers into this vector, so it must stay unchanged while the
    // map is in use.
    const std::vector<HelpLabelInfo> rows(registry_rows, registry_rows + registry_size);
    Compiler c;
    for (const HelpSourceFile& s : sources)
        c.parse(s);
    HelpCompileResult result;
    if (c.topics.empty())
        c.error("help source", "no topics");

    // Labels against the registry.
    int label_count = 0;
    std::map<std::string, const HelpLabelInfo*> registry;
    for (const HelpLabelInfo& info : rows) {
        registry[info.name] = &info;
        // Label numbers index the file's label table, so its size is the highest number plus one:
        // the numbers 0, 1 and 3 give four slots.
        label_count = std::max(label_count, info.number + 1);
    }
    for (const auto& [name, places] : c.labels) {
        if (registry.find(name) == registry.end())
            c.error(places.front().where, "label " + name + " is not in the registry");
        else if (places.size() > 1)
            c.error(places[1].where, "label " + name + " is given twice");
    }
    std::vector<Place> label_places(static_cast<size_t>(label_count), Place{0, 0, ""});
    for (const HelpLabelInfo& info : rows) {
        auto it = c.labels.find(info.name);
        if (it == c.labels.end()) {
            c.error("help source", std::string("registry label ") + info.name + " is missing");
            continue;
        }
        label_places[static_cast<size_t>(info.number)] = it->second.front();
    }
    // Numbers the registry leaves out lead to the index.
    std::vector<bool> used(static_cast<size_t>(label_count), false);
    for (const HelpLabelInfo& info : rows)
        used[static_cast<size_t>(info.number)] = true;
    // Runs after the registry's own slots are filled, because it copies slot 0.
    for (int n = 0; n < label_count; ++n)
        if (!used[static_cast<size_t>(n)])
            label_places[static_cast<size_t>(n)] = label_places[0];

    // The formula labels' lines.
    for (const HelpLabelInfo& info : rows) {
        if (info.kind != HELP_KIND_FORMULA && info.kind != HELP_KIND_TYPE_FORMULA)
            continue;
        auto it = c.labels.find(info.name);
        if (it == c.labels.end() || it->second.front().topic >= static_cast<int>(c.topics.size()))
            continue;
        const Place& p = it->second.front();
        const std::vector<uint8_t>& t = c.topics[static_cast<size_t>(p.topic)].text;
        const int32_t available = static_cast<int32_t>(t.size()) - p.offset;
        int lines = 0;
        // The text handed over starts at the label and is capped at the rest of the topic or 2000
        // bytes, whichever is less.
        help_formula_lines(t.data() + p.offset, std::min<int32_t>(available, 2000), 16, &lines);
        if (lines == 0)
            c.error(p.where, std::string("formula label ") + info.name + " gives no lines");
        else if (lines > 16)
            c.error(p.where, std::string("formula label ") + info.name + " gives more than 16 lines");
    }

    // Contents entries name topics through labels.
    std::set<int> printed;
    // Must run before the links, which use `printed` to tell whether their target appears in the
    // printed document at all.
    for (Entry& e : c.entries)
        for (const std::string& n : e.names) {
            auto it = c.labels.find(n);
            if (it == c.labels.end()) {
                c.error(e.where, "contents entry names unknown label " + n);
                continue;
            }
            e.entry.topics.push_back(static_cast<uint16_t>(it->second.front().topic));
            printed.insert(it->second.front().topic);
        }

    // Links.
    for (const Link& l : c.links) {
        uint16_t topic = 0, offset = 0, page = 0xFFFF;
        // These two names are tested before the labels, so a label with either name cannot be
        // reached by a link. Both keep page 0xFFFF.
        if (l.target == "print") {
            topic = static_cast<uint16_t>(HELP_TARGET_PRINT);
        } else if (l.target == "none") {
            topic = static_cast<uint16_t>(HELP_TARGET_NOTHING);
        } else {
            auto it = c.labels.find(l.target);
            if (it == c.labels.end()) {
                c.error(l.where, "unknown link target " + l.target);
                continue;
            }
            topic = static_cast<uint16_t>(it->second.front().topic);
            offset = static_cast<uint16_t>(it->second.front().offset);
            // Page 0 instead of 0xFFFF makes the measuring run leave room for a reference. The
            // formatter counts the same columns whatever the number, so line breaks stay put once
            // the real page is filled in.
            if (printed.count(it->second.front().topic) != 0)
                page = 0;   // a placeholder until the measuring run
        }
        std::vector<uint8_t>& t = c.topics[static_cast<size_t>(l.topic)].text;
        // The words follow the code byte: for a link at 10 the topic goes to 11, the offset to 13
        // and the page to 15, and the shown text starts at 17.
        set16(t, static_cast<size_t>(l.offset) + 1, topic);
        set16(t, static_cast<size_t>(l.offset) + 3, offset);
        set16(t, static_cast<size_t>(l.offset) + 5, page);
    }

    // Pass 1: the pages of every topic, as the viewer lays them out.
    int max_pages = 1, max_links = 0;
    for (Topic& t : c.topics) {
        // The limit keeps offsets and lengths within the 16-bit fields used for them in links,
        // labels and the page table.
        if (t.text.size() > 65000)
            c.error(t.where, "topic text longer than 65000 bytes");
        int32_t offset = 0;
        int16_t margin = -1;
        const int32_t length = static_cast<int32_t>(t.text.size());
        for (;;) {
            int links = 0;
            // Lays out one page from `offset`, with the margin left by the page before. end.end is
            // the number of bytes the page took, and the callback counts its links.
            const HelpLayoutEnd end = help_layout_page(t.text.data() + offset, length - offset, margin, HELP_PAGE_ROWS,
                                                       [&](const HelpPlacement& p) {
                                                           if (p.kind == HELP_TOK_LINK)
                                                               ++links;
                                                       });
            if (end.end > HELP_PAGE_MAX_BYTES)
                c.error(t.where, "page " + std::to_string(t.pages.size() + 1) + " of topic \"" + t.title +
                                     "\" is longer than 2000 bytes");
            // Stored before the exit test, so even an empty topic gets one page.
            t.pages.push_back(Page{static_cast<uint16_t>(offset), static_cast<uint16_t>(end.end), margin});
            max_links = std::max(max_links, links);
            // A page that took no bytes also ends the loop, which would otherwise never advance.
            if (!end.full || end.end <= 0)
                break;
            offset += end.end;
            margin = end.next_margin;
        }
        max_pages = std::max(max_pages, static_cast<int>(t.pages.size()));
    }

    // With any error the result has messages and an empty file. The steps below depend on this
    // exit: they use link targets as indexes, and an unresolved one would still hold zeros.
    if (!c.errors.empty()) {
        result.errors = c.errors;
        return result;
    }

    // Pass 2: the measuring run of the printed document notes the page of
    // every printed word; then each link gets its target's page.
    std::vector<int> start_pages(c.topics.size(), -1);
    MeasuringSink sink(c.topics.size());
    MemorySource source(c.topics, c.entries, &start_pages, &sink.page);
    int document_pages = 0;
    help_format_document(source, sink, &document_pages);
    for (const Link& l : c.links) {
        std::vector<uint8_t>& t = c.topics[static_cast<size_t>(l.topic)].text;
        const uint8_t* code = t.data() + l.offset;
        // This also skips the print and none links, whose first word is not a topic index.
        if (help_link_word(code, 2) == 0xFFFF)
            continue;
        const uint16_t target = help_link_word(code, 0);
        const int32_t target_offset = help_link_word(code, 1);
        // Takes the page of the first word at or after the target. With words at 0 and 40 on page
        // 3 and at 90 on page 4, a target at 50 gives page 4. A target behind the last word gets
        // that word's page.
        int page = start_pages[target];
        for (const auto& [offset, p] : sink.seen[target]) {
            page = p;
            if (offset >= target_offset)
                break;
        }
        set16(t, static_cast<size_t>(l.offset) + 5, static_cast<uint16_t>(page < 1 ? 1 : page));
    }

    // The file.
    std::vector<uint8_t>& out = result.file;
    put32(out, 0xAFBC1823u);
    put16(out, 100);
    put16(out, static_cast<uint16_t>(max_pages));
    put16(out, static_cast<uint16_t>(max_links));
    put16(out, static_cast<uint16_t>(c.topics.size()));
    put16(out, static_cast<uint16_t>(label_count));
    put16(out, static_cast<uint16_t>(c.entries.size()));
    put16(out, static_cast<uint16_t>(document_pages));
    // The table is written as zeros now, since the topics' positions are known only once
    // everything before them has been appended.
    const size_t offsets_at = out.size();
    for (size_t k = 0; k < c.topics.size(); ++k)
        put32(out, 0);
    for (const Place& p : label_places) {
        put16(out, static_cast<uint16_t>(p.topic));
        put16(out, static_cast<uint16_t>(p.offset));
    }
    for (const Entry& e : c.entries) {
        put16(out, e.entry.flags);
        out.push_back(static_cast<uint8_t>(e.entry.number.size()));
        out.insert(out.end(), e.entry.number.begin(), e.entry.number.end());
        out.push_back(static_cast<uint8_t>(e.entry.title.size()));
        out.insert(out.end(), e.entry.title.begin(), e.entry.title.end());
        out.push_back(static_cast<uint8_t>(e.entry.topics.size()));
        for (uint16_t t : e.entry.topics)
            put16(out, t);
    }
    for (size_t k = 0; k < c.topics.size(); ++k) {
        const Topic& t = c.topics[k];
        // Positions are counted from byte 6, so a topic that begins at byte 118 of the file is
        // stored as 112.
        const uint32_t at = static_cast<uint32_t>(out.size() - 6);
        set16(out, offsets_at + 4 * k, static_cast<uint16_t>(at & 0xFFFF));
        set16(out, offsets_at + 4 * k + 2, static_cast<uint16_t>(at >> 16));
        put16(out, 0);
        put16(out, static_cast<uint16_t>(t.pages.size()));
        for (const Page& p : t.pages) {
            put16(out, p.offset);
            put16(out, p.length);
            // Stored as an unsigned word, so the -1 of a first page becomes 0xFFFF.
            put16(out, static_cast<uint16_t>(p.margin));
        }
        out.push_back(static_cast<uint8_t>(t.title.size()));
        out.insert(out.end(), t.title.begin(), t.title.end());
        put16(out, static_cast<uint16_t>(t.text.size()));
        out.insert(out.end(), t.text.begin(), t.text.end());
    }
    return result;
}
