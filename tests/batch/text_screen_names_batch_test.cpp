// Names in other scripts on the text screens, in window sessions of the
// program driven by a headless script as a user of the text prompts works:
// the file chooser lists Straße.gif, Ärger.gif and Фото.gif by their glyphs
// (a stand-in for each letter the code page lacks), each chosen one
// restores that file, a name typed with a letter of the code page restores
// its file, the status pages show the name so, and the `b` form keeps the
// entry name and comment as typed.
#include "batch_fixture.h"

#include <sstream>

namespace {

const std::string strasse = "Stra\xC3\x9F" "e.gif", aerger = "\xC3\x84rger.gif",
                  photo = "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE.gif";

class TextScreenNames : public BatchRun {
protected:
    void SetUp() override
    {
        BatchRun::SetUp();
        // Three different images, named in other scripts (a loaded image is
        // at least 50 pixels high).
        write_ini("[Pelgrave]\nImageWidth=64\nImageHeight=50\n");
        const struct {
            const char* args;
            const std::string& name;
        } images[] = {{"type=julia params=0.3/0.6", strasse}, {"type=lambda", aerger}, {"maxiter=40", photo}};
        for (const auto& image : images) {
            ASSERT_EQ(run(std::string("batch=yes ") + image.args + " savename=made.gif").status, 0);
            std::filesystem::rename(dir_ + "/made.gif", dir_ + "/" + image.name);
        }
        write_ini("[Pelgrave]\nImageWidth=64\nImageHeight=50\nKelvaronMenus=1\n");
    }
    // A window session: the first image is drawn, then the script's steps
    // come; it ends at the wait for the input that the script no longer gives.
    void session(const std::string& args, const std::string& script)
    {
        std::ofstream(dir_ + "/script.txt") << "dumpcells start.txt\n" << script;
        const Outcome r = run(args, "@" + dir_ + "/script.txt");
        EXPECT_EQ(r.status, 3) << r.errors;
        EXPECT_NE(r.errors.find("unscripted wait"), std::string::npos) << "the session did not end idle: " << r.errors;
    }
    // The 25 text rows of a cell dump, in characters.
    std::vector<std::u32string> rows_of(const std::string& name) const
    {
        std::istringstream in(text_of(dir_ + "/" + name));
        std::vector<std::u32string> rows;
        std::string line;
        while (rows.size() < 25 && std::getline(in, line))
            rows.push_back(decoded(line));
        return rows;
    }
    static std::u32string decoded(const std::string& utf8)
    {
        std::u32string out;
        for (size_t k = 0; k < utf8.size();) {
            const unsigned char lead = static_cast<unsigned char>(utf8[k]);
            const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            char32_t c = n == 1 ? lead : lead & (0x7F >> n);
            for (size_t j = 1; j < n && k + j < utf8.size(); ++j)
                c = (c << 6) | (static_cast<unsigned char>(utf8[k + j]) & 0x3F);
            out += c;
            k += n;
        }
        return out;
    }
    // The column at which a text stands in the dump, -1 when it is not shown.
    int column_of(const std::string& dump, const std::u32string& text) const
    {
        for (const std::u32string& row : rows_of(dump))
            if (const size_t at = row.find(text); at != std::u32string::npos)
                return int(at);
        return -1;
    }
};

// The script step that types a character through the window as the display
// sends it.
std::string typed(char16_t c) { return "keydown 222 char " + std::to_string(unsigned(c)) + "\nkeyup 222\n"; }

}   // namespace

TEST_F(TextScreenNames, TheFileChooserShowsNamesByTheirGlyphsAndRestoresTheFileChosen)
{
    // One session a restore, which ends with the save of what it restored
    // (the last step: a key after it would stop it).
    struct Case {
        const char* what;
        std::string choose;   // the steps in the chooser, then Enter
        const std::string& expected;
    } cases[] = {
        {"typed letters pick Stra\xC3\x9F" "e.gif", "text Stra\n", strasse},
        {"\xC3\x84rger typed", typed(0xC4) + "text rger\ndumpcells typed.txt\n", aerger},
        {"the last name, chosen by the cursor", "key End ctrl\n", photo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_ + "/out.gif");
        session("", "key r\ndumpcells chooser.txt\n" + c.choose + "key Enter\ndumpcells restored.txt\n"
                    "key s\nfile out.gif\n");
        EXPECT_EQ(differing_pixels("out.gif", c.expected), 0);
    }
    // One row of the list: "..", Straße.gif, xdg/, Ärger.gif and Фото.gif
    // by their glyphs, 12 columns and the gap of 3 apart.
    const int d = column_of("chooser.txt", U".. "), s = column_of("chooser.txt", U"Straße.gif"),
              a = column_of("chooser.txt", U"Ärger.gif"), f = column_of("chooser.txt", U"▒▒▒▒.gif");
    ASSERT_GE(d, 0) << text_of(dir_ + "/chooser.txt");
    EXPECT_EQ(s, d + 15) << text_of(dir_ + "/chooser.txt");
    EXPECT_EQ(a, d + 45) << text_of(dir_ + "/chooser.txt");
    EXPECT_EQ(f, d + 60) << text_of(dir_ + "/chooser.txt");
    // The typed letter on the speed-key line.
    EXPECT_GE(column_of("typed.txt", U"Speed key string  Ärger"), 0) << text_of(dir_ + "/typed.txt");
    // The restored file's name on the developer page.
    session("", "key r\nkey End ctrl\nkey Enter\ndumpcells restored.txt\nkey Tab\nkey F7\n"
                "dumpcells developer.txt\nkey Escape\n");
    EXPECT_GE(column_of("developer.txt", U"filename=▒▒▒▒.gif"), 0) << text_of(dir_ + "/developer.txt");
}

// The `b` form: an entry name and a comment typed with letters of the code
// page (one é typed twice and taken back whole) show as typed and are
// written as UTF-8.
TEST_F(TextScreenNames, TheParameterSaveFormKeepsTheNameAndCommentAsTyped)
{
    session("parmfile=names.par", "key b\nkey Down\ntext Entr\n" + typed(0xE9) + typed(0xE9) + "key Backspace\n" +
                                      "text e_\n" + typed(0xFC) + "key Down\ntext Gr\n" + typed(0xFC) + typed(0xDF) +
                                      "text e\nchar \" \"\n" + typed(0xF1) + "text and\n" + typed(0xFA) +
                                      "dumpcells form.txt\nkey Enter\n");
    EXPECT_GE(column_of("form.txt", U"Name                Entrée_ü  "), 0) << text_of(dir_ + "/form.txt");
    EXPECT_GE(column_of("form.txt", U"Main comment        Grüße ñandú  "), 0) << text_of(dir_ + "/form.txt");
    const std::string written = text_of(dir_ + "/names.par");
    EXPECT_EQ(written.rfind("Entr\xC3\xA9" "e_\xC3\xBC ", 0), 0u) << written;
    EXPECT_NE(written.find("; Gr\xC3\xBC\xC3\x9F" "e \xC3\xB1" "and\xC3\xBA\n"), std::string::npos) << written;
}
