// The text-mode file chooser on a scratch tree, and the path routines.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>
#include <string>

#include "platform/files.h"
#include "services/paths.h"
#include "services/text/file_chooser.h"
#include "services/text/text_choice_list.h"
#include "support/scratch_dir.h"
#include "text_test_support.h"

using text_test::put_keys;
using text_test::put_text;
using text_test::TextWindowTest;

namespace {

// Gives each test a scratch directory, a text screen and a known starting state. choose() reads
// keys that are already queued, so a test first queues its whole script with put_keys or put_text,
// then calls choose(), and then checks the return value (0 for a name taken, -1 after Escape), the
// path buffer and what is left on the screen.
class FileChooser : public TextWindowTest {
protected:
    test_support::ScratchDir scratch{"chooser"};
    std::string root;
    char saved_cwd[path_buffer_size] = {};

    void SetUp() override
    {
        TextWindowTest::SetUp();
        stackscreen();
        pump();
        // The flag is global and F4 changes it for later calls too, so each test starts from the
        // sorted order.
        file_chooser_sorted = 1;
        // The canonical form has symbolic links resolved, as the current directory reported by the
        // system does, so answers can be compared as plain text. The slash at the end lets names
        // be appended directly.
        root = std::filesystem::canonical(scratch.path()).string() + "/";
        get_current_directory(saved_cwd, sizeof saved_cwd);
    }
    void TearDown() override
    {
        // Some tests move into the scratch tree, and the current directory belongs to the whole
        // process, so later tests would otherwise start from there.
        set_current_directory(saved_cwd);
        clear_test_environment();
        TextWindowTest::TearDown();
    }
    void touch(const std::string& name) { scratch.write(name, "x"); }
    void make_dir(const std::string& name) { std::filesystem::create_directories(root + name); }
    // The listed names in screen order (row-major), as drawn.
    std::string screen() const
    {
        std::string all;
        for (int r = 0; r < TEXT_ROWS; ++r)
            all += row_text(r) + "\n";
        return all;
    }
    int16_t choose(char* path, const char* template_ = "*.map", int size = 80)
    {
        return choose_file_name("Select a MAP File", template_, path, size);
    }
};

// Positions of texts in the screen, which must come in this order.
::testing::AssertionResult in_order(const std::string& screen, std::initializer_list<const char*> texts)
{
    // The search position moves past each match, so a text found only before the previous one
    // counts as missing. With {"a", "b"} and the screen "b a" the result is a failure.
    size_t at = 0;
    for (const char* t : texts) {
        const size_t found = screen.find(t, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << t << "\" not found in order in\n" << screen;
        at = found + std::strlen(t);
    }
    return ::testing::AssertionSuccess();
}

}   // namespace

TEST_F(FileChooser, SortedDirectoriesAndFilesMixByNameAndF4PutsDirectoriesFirst)
{
    make_dir("Beta");
    make_dir("alpha");
    make_dir(".hidden");
    touch("Apple.map");
    touch("beta.map");
    touch("cherry.txt");
    char path[80];
    std::snprintf(path, sizeof path, "%s", root.c_str());
    put_keys({27});
    EXPECT_EQ(choose(path), -1);
    const std::string sorted = screen();
    EXPECT_TRUE(in_order(sorted, {".. ", ".hidden/", "alpha/", "Apple.map", "beta.map", "Beta/"}));
    EXPECT_EQ(sorted.find("cherry"), std::string::npos);
    EXPECT_NE(sorted.find("Press F6 for default directory, F4 to toggle sort off"), std::string::npos);
    EXPECT_NE(sorted.find("Template: " + root + "*.map"), std::string::npos);

    put_keys({keys::f4, 27});
    EXPECT_EQ(choose(path), -1);
    const std::string unsorted = screen();
    // With sorting off the directories come first and capitals before small letters, hence Beta/
    // ahead of alpha/. With sorting on, case doesn't count, so alpha/ comes ahead of Apple.map and
    // Beta/ falls in behind beta.map.
    EXPECT_TRUE(in_order(unsorted, {".. ", ".hidden/", "Beta/", "alpha/", "Apple.map", "beta.map"}));
    EXPECT_NE(unsorted.find("F4 to toggle sort on"), std::string::npos);
    EXPECT_EQ(file_chooser_sorted, 0);
}

TEST_F(FileChooser, EnterTakesAFileOrWalksIntoADirectory)
{
    make_dir("sub");
    touch("sub/inner.map");
    touch("top.map");
    const std::string long_name = "ThisIsAVeryLongMixedCaseNameOf40Char.map";
    ASSERT_EQ(long_name.size(), 40u);
    touch(long_name);
    // Keys are queued in the order keys, typed with its Enter, after. In the row with "sub/" the
    // first Enter lists the typed directory and the Enter in after takes its highlighted file,
    // inner.map; a single choose() call runs through both.
    struct Case {
        const char* what;
        std::string start;
        std::vector<int> keys;
        const char* typed;   // then Enter
        std::vector<int> after;
        std::string expected;
    } cases[] = {
        {"the file part picks the highlight", root + "top.map", {13}, "", {}, root + "top.map"},
        {"a long mixed-case name whole", root + "this", {13}, "", {}, root + long_name},
        {"into a directory and its first file", root, {keys::ctrl_home, keys::down, 13, 13}, "", {},
         root + "sub/inner.map"},
        {"up with ..", root + "sub/", {keys::ctrl_home, 13}, "top", {}, root + "top.map"},
        {"a template and Enter lists again", root, {}, "*.txt", {13}, root + "notes.txt"},
        {"a typed directory is listed", root, {}, "sub/", {13}, root + "sub/inner.map"},
    };
    touch("notes.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char path[80];
        std::snprintf(path, sizeof path, "%s", c.start.c_str());
        for (int k : c.keys)
            put_keys({k});
        if (*c.typed != '\0') {
            put_text(c.typed);
            put_keys({13});
        }
        for (int k : c.after)
            put_keys({k});
        browse_name[0] = '\0';
        EXPECT_EQ(choose(path), 0);
        EXPECT_EQ(std::string(path), c.expected);
        EXPECT_EQ(std::string(browse_name), c.expected.substr(c.expected.rfind('/') + 1));
    }
}

TEST_F(FileChooser, ATypedNameIsLookedForOnThePath)
{
    test_support::ScratchDir elsewhere{"chooser-path"};
    elsewhere.write("onpath.map", "x");
    // PATH holds just this one directory, so the answer can't depend on what is installed on the
    // machine.
    set_test_environment("PATH", elsewhere.path().c_str());
    touch("here.map");
    char path[80];
    std::snprintf(path, sizeof path, "%s", root.c_str());
    put_text("onpath.map");
    put_keys({13});
    EXPECT_EQ(choose(path), 0);
    EXPECT_EQ(std::string(path), elsewhere.file("onpath.map"));
    // Not found anywhere: the typed name in the listed directory.
    std::snprintf(path, sizeof path, "%s", root.c_str());
    put_text("nowhere.map");
    put_keys({13});
    // A typed name need not exist: choose() still returns 0, so a caller must be ready for a file
    // that isn't there.
    EXPECT_EQ(choose(path), 0);
    EXPECT_EQ(std::string(path), root + "nowhere.map");
}

TEST_F(FileChooser, AnEmptyDirectoryListsNoFilesAndEscapeRestoresThePath)
{
    char path[80];
    std::snprintf(path, sizeof path, "%s", root.c_str());
    // The placeholder *nofiles* is an entry that can be taken: Enter returns 0 with it as the
    // name, so success alone doesn't mean that a file was chosen.
    put_keys({13});
    EXPECT_EQ(choose(path), 0);
    EXPECT_EQ(std::string(path), root + "*nofiles*");
    EXPECT_TRUE(in_order(screen(), {"*nofiles*", ".."}));

    // A path into a directory that doesn't exist still opens the chooser, and Escape must leave
    // the caller's text as it was, whatever was listed meanwhile.
    std::strcpy(path, "no/such/dir/file.map");
    put_keys({27});
    EXPECT_EQ(choose(path), -1);
    EXPECT_STREQ(path, "no/such/dir/file.map");
}

TEST_F(FileChooser, ThreeThousandFilesListTheFirst2977Entries)
{
    for (int k = 0; k < 3000; ++k) {
        char name[16];
        // Four digits with leading zeros make the name order the same as the number order, so the
        // last entry's name tells how many were kept: ".." plus f0000 to f2975 is 2977.
        std::snprintf(name, sizeof name, "f%04d.map", k);
        std::ofstream(root + name) << "x";
    }
    char path[80];
    std::snprintf(path, sizeof path, "%s", root.c_str());
    // ".." and 2976 files.
    put_keys({keys::ctrl_end, 13});
    EXPECT_EQ(choose(path), 0);
    EXPECT_EQ(std::string(path), root + "f2975.map");
}

TEST_F(FileChooser, F6ListsTheCurrentDirectoryAndAnswersComeRelativeToIt)
{
    make_dir("work");
    touch("work/local.map");
    touch("other.map");
    ASSERT_EQ(set_current_directory((root + "work").c_str()), 0);
    char path[80];
    std::snprintf(path, sizeof path, "%s", root.c_str());
    // F6 swaps the listed directory from root to work, and since that is the current directory the
    // answer comes back without a directory part.
    put_keys({keys::f6, 13});
    EXPECT_EQ(choose(path), 0);
    EXPECT_STREQ(path, "local.map");
}

TEST_F(FileChooser, APathTooLongForTheBufferIsRefusedWhole)
{
    // The name has 74 characters and the 80 bytes hold 79 and a terminator, so a root of more than
    // 5 characters makes the whole path too long.
    const std::string name = std::string(70, 'n') + ".map";
    touch(name);
    char path[80];
    std::snprintf(path, sizeof path, "%s", root.c_str());
    // Enter brings the refusal and no result; Escape then ends the call with -1 and the path as it
    // came in.
    put_keys({13, 27});
    EXPECT_EQ(choose(path), -1);
    bool refused = false;
    for (const headless::Event& e : headless::events_of(headless::EventKind::Box))
        refused = refused || e.text.rfind("The file name is too long", 0) == 0;
    EXPECT_TRUE(refused);
    EXPECT_EQ(std::string(path), root);
}

TEST_F(FileChooser, PathRoutinesInLinuxForm)
{
    // The directory keeps its slash and the extension its dot, so no part loses a character. The
    // last dot after the last slash starts the extension: "/a.b/name.ext" isn't cut inside a.b,
    // and "my file.tar.gz" yields ".gz". A backslash counts as a separator and comes out as a
    // slash.
    struct Split {
        const char* path;
        const char* directory;
        const char* name;
        const char* extension;
    } splits[] = {
        {"/a.b/name.ext", "/a.b/", "name", ".ext"},
        {"readme", "", "readme", ""},
        {"verylongname.text", "", "verylongname", ".text"},
        {"dir\\my file.tar.gz", "dir/", "my file.tar", ".gz"},
    };
    for (const Split& s : splits) {
        SCOPED_TRACE(s.path);
        char directory[path_buffer_size], name[path_buffer_size], extension[path_buffer_size];
        decompose_path(s.path, directory, name, extension);
        EXPECT_STREQ(directory, s.directory);
        EXPECT_STREQ(name, s.name);
        EXPECT_STREQ(extension, s.extension);
        char joined[path_buffer_size];
        EXPECT_EQ(compose_path(joined, directory, name, extension), 0);
        // combine_path_names splits the same way: a name and extension merged
        // into a directory take the same parts.
        char merged[path_buffer_size] = "/start/old";
        combine_path_names(merged, (std::string(name) + extension).c_str(), 2);
        EXPECT_EQ(std::string(merged), std::string("/start/") + name + extension);
    }
    make_dir("a/b");
    make_dir("a/x");
    ASSERT_EQ(set_current_directory((root + "a/b").c_str()), 0);
    struct Absolute {
        const char* in;
        std::string out;
    } absolutes[] = {
        {"../x/", root + "a/x/"},
        {"./Sub", root + "a/b/Sub/"},
        {"", "/"},
        {"/abs/Dir", "/abs/Dir/"},
    };
    // Relative names are resolved from the current directory a/b: ".." climbs to a, then x
    // follows. The result ends in a slash even for Sub, which doesn't exist, and the empty name
    // becomes the root directory.
    for (const Absolute& a : absolutes) {
        SCOPED_TRACE(a.in);
        char directory[path_buffer_size];
        std::strcpy(directory, a.in);
        absolute_dir_name(directory);
        EXPECT_EQ(std::string(directory), a.out);
    }
    char trailing[path_buffer_size] = "  some dir  ";
    ensure_trailing_backslash(trailing);
    EXPECT_STREQ(trailing, "some dir/");
    char directory_path[path_buffer_size];
    std::snprintf(directory_path, sizeof directory_path, " %sa/x/ ", root.c_str());
    EXPECT_EQ(path_is_directory(directory_path), 1);
    char wild[path_buffer_size] = "*.map";
    EXPECT_EQ(path_is_directory(wild), 0);
}

// Folders typed into the chooser, deep under folders with capitals and
// blanks in their names, are taken as typed, relative to the one listed,
// and the file chosen there comes back with its whole path.
TEST_F(FileChooser, TypedFoldersAreTakenAsTypedAndTheChosenPathIsWhole)
{
    // The 11 starting characters grow by 25 a round and stop at 311, well beyond the 80 bytes that
    // choose() assumes by default.
    std::string deep = "My Fractals";
    while (deep.size() < 300)
        deep += "/Another Level Of Folders";
    make_dir(deep + "/Inner Folder/And One More");
    touch(deep + "/Inner Folder/And One More/Deep Map.map");
    touch(deep + "/other.map");
    std::vector<char> path(size_t(file_name_size), '\0');
    std::snprintf(path.data(), path.size(), "%s/", (root + deep).c_str());
    // The first Enter walks into the typed folder; "Deep" is then matched against the start of the
    // names listed there, and the second Enter takes Deep Map.map.
    put_text("Inner Folder/And One More");
    put_keys({13});
    put_text("Deep");
    put_keys({13});
    EXPECT_EQ(choose(path.data(), "*.map", file_name_size), 0);
    EXPECT_EQ(std::string(path.data()), root + deep + "/Inner Folder/And One More/Deep Map.map");
}

// Names in any script: each listed name shows one cell a character (its
// glyph, or the stand-in where the code page has no letter), the columns
// are as wide as the longest name's characters, and the name chosen, typed
// or picked, keeps its bytes.
TEST_F(FileChooser, NamesInAnyScriptShowByTheirGlyphsAndAreChosenWhole)
{
    // The literal is split after \x9F because a hex escape takes in all the hex digits that
    // follow, and the e of e.map is one.
    const std::string strasse = "Stra\xC3\x9F" "e.map", photo = "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE.map";
    // 10 characters before ".map", 30 bytes.
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE\xE5\x86\x99\xE7\x9C\x9F\xE3\x83\x95\xE3\x83"
                                 "\xA9\xE3\x82\xAF\xE3\x82\xBF\xE3\x83\xAB.map";
    for (const std::string& name : {std::string("plain.map"), strasse, photo, japanese})
        touch(name);
    const std::string S(1, '\xB1');
    char path[200];
    std::snprintf(path, sizeof path, "%s", root.c_str());
    put_keys({27});
    EXPECT_EQ(choose(path, "*.map", sizeof path), -1);
    // Sorted: "..", plain.map, Straße.map, Фото.map on the first row and
    // the Japanese name below; the names are 14 characters at most, so four
    // columns 17 apart.
    const int first = find_row("Stra\xE1" "e.map");
    ASSERT_GE(first, 0) << screen();
    const std::string row = row_text(first);
    // Columns are measured from where ".." is drawn, so the checks don't depend on where the list
    // stands. Each step is 14 characters plus 3, giving 17, 34 and 51.
    const size_t left = row.find(".. ");
    ASSERT_NE(left, std::string::npos) << row;
    EXPECT_EQ(row.substr(left + 17, 9), "plain.map") << row;
    EXPECT_EQ(row.substr(left + 34, 10), "Stra\xE1" "e.map") << row;
    EXPECT_EQ(row.substr(left + 51, 8), S + S + S + S + ".map") << row;
    std::string stand_ins;
    for (int k = 0; k < 10; ++k)
        stand_ins += S;
    EXPECT_EQ(row_text(first + 1).substr(left, 14), stand_ins + ".map") << screen();

    // In the last row the cursor starts on the Japanese name in the first column of the second
    // line, goes up to ".." and then three to the right, past plain.map and Straße.map.
    struct Case {
        const char* what;
        std::vector<int> keys;
        std::string expected;
    } cases[] = {
        {"the last, the Japanese name", {keys::ctrl_end, 13}, japanese},
        {"typed letters pick Stra\xC3\x9F" "e.map", {'S', 't', 'r', 'a', 13}, strasse},
        {"picked by the cursor", {keys::ctrl_end, keys::up, keys::right, keys::right, keys::right, 13}, photo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::snprintf(path, sizeof path, "%s", root.c_str());
        for (int k : c.keys)
            put_keys({k});
        EXPECT_EQ(choose(path, "*.map", sizeof path), 0);
        EXPECT_EQ(std::string(path), root + c.expected);
    }
}

// A letter typed into the path comes from the window as its character and
// goes into the path as its UTF-8 bytes; Backspace takes whole letters.
TEST_F(FileChooser, LettersTypedIntoThePathAreKeptAsUtf8)
{
    const std::string aerger = "\xC3\x84rger", folder = root + "Bilder-M\xC3\xBCller/";
    make_dir("Bilder-M\xC3\xBCller");
    touch("Bilder-M\xC3\xBCller/" + aerger + ".map");
    touch("Bilder-M\xC3\xBCller/other.map");
    // Typed through the window's character messages, as a display sends them.
    auto type = [](const std::u16string& text) {
        for (char16_t c : text)
            script::post_char(c);
    };
    // ß is two bytes in UTF-8, and one Backspace removes both before the r is typed. The Cyrillic
    // letter leaves no trace, so both rows end as Ärger.gif. The shown text has Ä as one byte, the
    // returned path as two.
    struct Case {
        const char* what;
        std::u16string typed;   // then Enter
        std::string expected;
        std::string shown;      // the path on the speed-key line
    } cases[] = {
        // Matches the listed name: that entry.
        {"a listed name", u"\u00C4rger.m", aerger + ".map", "\x8Erger.m"},
        // Matches nothing listed: the typed name in the listed directory.
        {"a name not listed", u"\u00C4rger.gif", aerger + ".gif", "\x8Erger.gif"},
        {"Backspace takes the whole \u00DF", u"\u00C4rge\u00DF\br.gif", aerger + ".gif", "\x8Erger.gif"},
        {"a letter the code page lacks is not taken", u"\u00C4r\u0436ger.gif", aerger + ".gif", "\x8Erger.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char path[200];
        std::snprintf(path, sizeof path, "%s", folder.c_str());
        type(c.typed);
        script::post_char(13);
        EXPECT_EQ(choose(path, "*.map", sizeof path), 0);
        EXPECT_EQ(std::string(path), folder + c.expected);
        EXPECT_NE(find_row(c.shown), -1) << screen();
        // The folder in the title by its glyphs.
        EXPECT_NE(find_row("Template: " + root + "Bilder-M\x81ller/*.map"), -1) << screen();
    }
}
