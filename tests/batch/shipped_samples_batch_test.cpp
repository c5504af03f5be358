// Every entry of every shipped data file (data/*.par, *.frm, *.l, *.ifs),
// drawn in batch at its own settings, makes a picture.  The entries are read
// from the files themselves, so a new entry is a new case; each is a test of
// its own, and the cases run side by side under ctest.
#include "batch_fixture.h"

#include <cctype>
#include <cstring>

#include "files/entry_search.h"

namespace {

enum class Kind { Parameters, Formula, LSystem, Ifs };

struct Sample {
    std::string file;   // path of the data file
    std::string name;   // the entry name, without its prefix
    std::string prefix; // "frm:", "lsys:", "ifs:", "par:" or ""
    Kind kind = Kind::Parameters;
    bool three_d = false;   // an IFS entry marked "(3d)" on its name line
};

void PrintTo(const Sample& s, std::ostream* os) { *os << s.file << " " << s.prefix << s.name; }

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The entries of one file, read the way the entry files are written: a name
// (up to a blank, "(", "[", "{" or ";"), anything up to "{", a body up to the
// first "}" outside a ";" comment.  Entries named "comment" are notes.
std::vector<Sample> entries_of(const std::string& path)
{
    const std::vector<uint8_t> bytes = read_bytes(path);
    const std::string text(bytes.begin(), bytes.end());
    const std::string ext = lower(std::filesystem::path(path).extension().string());
    std::vector<Sample> out;
    size_t at = 0;
    auto skip_comment = [&] {
        while (at < text.size() && text[at] != '\n')
            ++at;
    };
    while (at < text.size()) {
        const char c = text[at];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++at;
            continue;
        }
        if (c == ';') {
            skip_comment();
            continue;
        }
        const size_t name_end = text.find_first_of(" \t\r\n([{;", at);
        const size_t open = text.find('{', at);
        if (name_end == std::string::npos || open == std::string::npos)
            break;
        std::string name = text.substr(at, name_end - at);
        const std::string header = lower(text.substr(name_end, open - name_end));
        at = open + 1;
        while (at < text.size() && text[at] != '}') {
            if (text[at] == ';')
                skip_comment();
            else
                ++at;
        }
        ++at;
        if (lower(name) == "comment")
            continue;
        Sample s;
        s.file = path;
        for (const char* p : {"frm:", "lsys:", "ifs:", "par:"})
            if (lower(name).rfind(p, 0) == 0) {
                s.prefix = p;
                name = name.substr(std::strlen(p));
            }
        s.name = name;
        const std::string kind_word = s.prefix.empty() ? ext : s.prefix;
        s.kind = kind_word == ".frm" || kind_word == "frm:"   ? Kind::Formula
                 : kind_word == ".l" || kind_word == "lsys:"  ? Kind::LSystem
                 : kind_word == ".ifs" || kind_word == "ifs:" ? Kind::Ifs
                                                              : Kind::Parameters;
        s.three_d = s.kind == Kind::Ifs && header.substr(0, header.find(';')).find("(3d)") != std::string::npos;
        out.push_back(s);
    }
    return out;
}

std::vector<std::string> shipped_files()
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(std::string(PELGRAVE_SOURCE_DIR) + "/data")) {
        const std::string ext = lower(e.path().extension().string());
        if (e.is_regular_file() && (ext == ".par" || ext == ".frm" || ext == ".l" || ext == ".ifs"))
            out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Sample> shipped_samples()
{
    std::vector<Sample> out;
    for (const std::string& f : shipped_files())
        for (const Sample& s : entries_of(f))
            out.push_back(s);
    return out;
}

// The program's words that draw an entry: a parameter entry by @file/entry,
// the others by their type and file; an entry of a parameter file is found
// there as the parameter file.  A 3D IFS draws as the 3D IFS type, which the
// entry chooser picks for it.
std::string words_for(const Sample& s)
{
    const std::string in_parameters = s.prefix.empty() ? "" : "parmfile='" + s.file + "' ";
    switch (s.kind) {
    case Kind::Parameters:
        return "'@" + s.file + "/" + s.name + "'";
    case Kind::Formula:
        return in_parameters + "type=formula formulafile='" + s.file + "' formulaname=" + s.name;
    case Kind::LSystem:
        return in_parameters + "type=lsystem lfile='" + s.file + "' lname=" + s.name;
    case Kind::Ifs:
        return in_parameters + (s.three_d ? "'type=*ifs3d'" : "type=ifs") + " ifsfile='" + s.file + "' ifs=" + s.name;
    }
    return "";
}

class ShippedSample : public BatchRun, public ::testing::WithParamInterface<Sample> {
protected:
    void SetUp() override
    {
        BatchRun::SetUp();
        write_ini("[Pelgrave]\nImageWidth=128\nImageHeight=96\n");
    }

    // The colours a picture shows, as PIL reads the GIF: the number of
    // different colours among its pixels and the share (per mille) of the
    // pixels that differ from the commonest colour, the background.
    struct Picture {
        int colours = -1;
        int off_background = -1;
    };
    Picture look_at(const std::string& gif)
    {
        std::ofstream(dir_ + "/look.py") << "import sys\n"
                                            "from collections import Counter\n"
                                            "from PIL import Image\n"
                                            "im = Image.open(sys.argv[1]).convert('RGB')\n"
                                            "counts = Counter(im.getdata())\n"
                                            "total = im.size[0] * im.size[1]\n"
                                            "print(len(counts), (total - counts.most_common(1)[0][1]) * 1000 // total)\n";
        const std::string command = "/usr/bin/python3 '" + dir_ + "/look.py' '" + dir_ + "/" + gif + "' 2>&1";
        Picture p;
        FILE* f = popen(command.c_str(), "r");
        if (f == nullptr)
            return p;
        if (std::fscanf(f, "%d %d", &p.colours, &p.off_background) != 2)
            p = Picture{};
        pclose(f);
        return p;
    }
};

} // namespace

TEST_P(ShippedSample, DrawsAPictureAtItsOwnSettings)
{
    const Sample& s = GetParam();
    const std::string words = words_for(s);
    const Outcome r = run("batch=yes " + words + " savename=s.gif");
    ASSERT_EQ(r.status, 0) << words << "\n" << r.errors;
    ASSERT_TRUE(std::filesystem::exists(dir_ + "/s.gif")) << words;
    const Picture p = look_at("s.gif");
    ASSERT_GE(p.colours, 0) << words << " (python3-pil is needed)";
    // Lines and points leave most of the image to the background; an
    // escape-time picture colours a fair part of it.
    const bool drawing = s.kind == Kind::LSystem || s.kind == Kind::Ifs;
    EXPECT_GE(p.colours, drawing ? 2 : 8) << words;
    EXPECT_GE(p.off_background, drawing ? 10 : 50) << words << ": per mille off the background";
}

INSTANTIATE_TEST_SUITE_P(Data, ShippedSample, ::testing::ValuesIn(shipped_samples()),
                         [](const ::testing::TestParamInfo<Sample>& info) {
                             std::string id = std::filesystem::path(info.param.file).filename().string() + "_" +
                                              info.param.prefix + info.param.name;
                             for (char& c : id)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return id;
                         });

// The entries the cases are made from are the ones the program sees: the
// chooser's list of each file is its entries without a prefix, and the
// program's search finds every entry, prefixed or not, in its file.  Every
// kind of entry is among them.
TEST(ShippedSampleEntries, AreTheEntriesThatTheProgramFinds)
{
    std::vector<Kind> kinds;
    for (const std::string& file : shipped_files()) {
        SCOPED_TRACE(file);
        const std::vector<Sample> samples = entries_of(file);
        std::vector<std::string> plain;
        for (const Sample& s : samples) {
            kinds.push_back(s.kind);
            if (s.prefix.empty())
                plain.push_back(lower(s.name));
            FILE* f = std::fopen(file.c_str(), "rb");
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(collect_file_entries(f, nullptr, (s.prefix + s.name).c_str()), -1) << s.prefix << s.name;
            std::fclose(f);
        }
        std::vector<EntryChoice> records(2000);
        std::vector<EntryChoice*> slots;
        for (EntryChoice& e : records)
            slots.push_back(&e);
        FILE* f = std::fopen(file.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        const int16_t listed = collect_file_entries(f, slots.data(), nullptr);
        std::fclose(f);
        std::vector<std::string> chooser;
        for (int16_t k = 0; k < listed; ++k)
            chooser.push_back(lower(records[size_t(k)].name));
        EXPECT_EQ(chooser, plain);
        EXPECT_FALSE(samples.empty());
    }
    for (Kind k : {Kind::Parameters, Kind::Formula, Kind::LSystem, Kind::Ifs})
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), k), kinds.end()) << int(k);
}
