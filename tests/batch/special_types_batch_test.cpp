// The self-drawing types of this build as batch runs of the program: an
// L-system from the shipped entries and julibrot, and the runs that cannot
// start, which save nothing and exit 3.
#include <array>
#include <fstream>

#include "batch_fixture.h"

namespace {

class SpecialTypeRun : public BatchRun {
protected:
    void copy_in(const std::string& from, const std::string& as) const
    {
        std::filesystem::copy_file(from, dir_ + "/" + as, std::filesystem::copy_options::overwrite_existing);
    }
    bool is_gif(const std::string& name) const
    {
        const std::vector<uint8_t> f = read_bytes(dir_ + "/" + name);
        return f.size() > 800 && std::string(f.begin(), f.begin() + 3) == "GIF";
    }
};

} // namespace

TEST_F(SpecialTypeRun, LSystemFromTheShippedEntries)
{
    copy_in(std::string(PELGRAVE_SOURCE_DIR) + "/data/kelvaron.l", "kelvaron.l");
    for (const char* entry : {"kv_snowflake", "kv_weed", "kv_square_curve"}) {
        const Outcome r = run(std::string("batch=yes type=lsystem lname=") + entry + " savename=l.gif");
        EXPECT_EQ(r.status, 0) << entry << "\n" << r.errors;
        EXPECT_EQ(files(), (std::vector<std::string>{"kelvaron.l", "l.gif"})) << entry;
        EXPECT_TRUE(is_gif("l.gif")) << entry;
        std::filesystem::remove(dir_ + "/l.gif");
    }
}

TEST_F(SpecialTypeRun, AnLSystemThatCannotStartSavesNothing)
{
    copy_in(std::string(PELGRAVE_SOURCE_DIR) + "/data/kelvaron.l", "kelvaron.l");
    Outcome r = run("batch=yes type=lsystem lname=nosuch savename=l.gif");
    EXPECT_EQ(r.status, 3) << r.errors;
    EXPECT_NE(r.errors.find("'nosuch' file entry item not found"), std::string::npos) << r.errors;
    EXPECT_EQ(files(), std::vector<std::string>{"kelvaron.l"});

    std::ofstream(dir_ + "/bad.l") << "bad {\n axiom f\n angle 2\n}\nlong {\n axiom f\n f=f\n angle 4\n}\n";
    r = run("batch=yes type=lsystem lfile=bad.l lname=bad savename=l.gif");
    EXPECT_EQ(r.status, 3) << r.errors;
    EXPECT_NE(r.errors.find("Error:  illegal or missing angle"), std::string::npos) << r.errors;
    r = run("batch=yes type=lsystem lfile=bad.l lname=long params=100000 savename=l.gif");
    EXPECT_EQ(r.status, 3) << r.errors;
    EXPECT_NE(r.errors.find("insufficient memory, try a lower order"), std::string::npos) << r.errors;
    EXPECT_EQ(files(), (std::vector<std::string>{"bad.l", "kelvaron.l"}));
}

TEST_F(SpecialTypeRun, JulibrotWithItsMap)
{
    copy_in(std::string(PELGRAVE_SOURCE_DIR) + "/tests/data/julibrot/altern.map", "altern.map");
    for (const char* type : {"julibrot", "*julibrot"}) {
        const Outcome r = run(std::string("batch=yes 'type=") + type + "' savename=j.gif");
        EXPECT_EQ(r.status, 0) << type << "\n" << r.errors;
        EXPECT_EQ(files(), (std::vector<std::string>{"altern.map", "j.gif"})) << type;
        EXPECT_TRUE(is_gif("j.gif")) << type;
        std::filesystem::remove(dir_ + "/j.gif");
    }
    // No depth slice: refused, nothing saved.
    const Outcome r = run("batch=yes type=julibrot julibrot3d=0 savename=j.gif");
    EXPECT_EQ(r.status, 3) << r.errors;
    EXPECT_NE(r.errors.find("Julibrot needs at least one depth slice"), std::string::npos) << r.errors;
    EXPECT_EQ(files(), std::vector<std::string>{"altern.map"});
}

TEST_F(SpecialTypeRun, JulibrotWithoutItsMapSavesNothing)
{
    // The program alone in a directory of its own, with no altern.map on any
    // of the paths searched.
    std::filesystem::create_directory(dir_ + "/bin");
    std::filesystem::copy_file(std::string(PELGRAVE_BINARY_DIR) + "/pelgrave", dir_ + "/bin/pelgrave");
    std::filesystem::permissions(dir_ + "/bin/pelgrave", std::filesystem::perms::owner_all);
    const std::string command = "cd '" + dir_ + "' && env PATH=/usr/bin:/bin XDG_CONFIG_HOME='" + dir_ + "/xdg' HOME='" +
                                dir_ + "' timeout 120 '" + dir_ + "/bin/pelgrave' batch=yes type=julibrot savename=j.gif "
                                "</dev/null 2>'" + dir_ + "/stderr.txt' >/dev/null";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 3);
    std::ifstream in(dir_ + "/stderr.txt");
    const std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(errors.find("altern.map"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/j.gif"));
}

// The types that bring colours of their own (plasma, cellular, frothy
// basins) use them unless the user names a map: a map given with map= or
// colors=@ is the saved image's palette, entry for entry.
TEST_F(SpecialTypeRun, ANamedMapColoursTheTypesWithColoursOfTheirOwn)
{
    // Components that are multiples of 4 below 64 are written back unchanged.
    std::vector<std::array<int, 3>> map(256);
    std::ofstream out(dir_ + "/mine.map");
    for (int i = 0; i < 256; ++i) {
        map[size_t(i)] = {4 * (i % 16), 4 * ((i / 16) % 16), 4 * ((i * 5 + 3) % 16)};
        out << map[size_t(i)][0] << " " << map[size_t(i)][1] << " " << map[size_t(i)][2] << "\n";
    }
    out.close();
    auto palette_of = [this](const std::string& name) {
        const std::vector<uint8_t> f = read_bytes(dir_ + "/" + name);
        std::vector<std::array<int, 3>> p;
        if (f.size() < 13 + 768 || (f[10] & 0x87) != 0x87)
            return p;
        for (size_t i = 0; i < 256; ++i)
            p.push_back({f[13 + 3 * i], f[14 + 3 * i], f[15 + 3 * i]});
        return p;
    };
    const struct {
        const char* type;
        std::array<int, 3> own_first;   // colour 1 of the type's own palette
    } types[] = {{"plasma", {0, 0, 255}}, {"cellular", {170, 0, 0}}, {"frothybasin", {255, 162, 0}}};
    for (const auto& t : types) {
        for (const char* colours : {"", "map=mine.map", "colors=@mine.map"}) {
            SCOPED_TRACE(std::string(t.type) + " " + colours);
            const Outcome r = run(std::string("batch=yes type=") + t.type + " " + colours + " savename=c.gif");
            ASSERT_EQ(r.status, 0) << r.errors;
            const std::vector<std::array<int, 3>> p = palette_of("c.gif");
            ASSERT_EQ(p.size(), 256u);
            if (colours[0] == '\0') {
                EXPECT_NE(p, map);
                EXPECT_EQ(p[1], t.own_first);
            } else {
                EXPECT_EQ(p, map);
            }
            std::filesystem::remove(dir_ + "/c.gif");
        }
    }
}

// Parameters far past what a drawing uses end the run.  A drawing that uses
// a parameter as a whole number takes it within its bound (newton's degree
// of 1e10 is the 3 of a degree below 2, the power of dividebrot5 is held to
// 16 bits), and a count that no drawing would finish (a grid of orbits, the
// filter cycles, the starting row: each ran on until killed) is refused
// with its message.  No value is converted out of its range: under UBSan
// (the suite's sanitizer build) such a conversion ends the run.
TEST_F(SpecialTypeRun, ExtremeParametersAreDrawnWithinTheirBoundsOrRefused)
{
    write_ini("[Pelgrave]\nImageWidth=16\nImageHeight=12\n");
    const std::string huge = "1.7976931348623157e+308";
    const struct {
        std::string args;
        int status;
        const char* said;   // the refusal, or null
    } rows[] = {
        {"type=newton params=1e10", 0, nullptr},
        {"type=newton params=" + huge, 0, nullptr},
        {"type=newton params=-" + huge, 0, nullptr},
        {"type=newtbasin params=1e10/1", 0, nullptr},
        {"type=halley params=1e10", 0, nullptr},
        {"type=halley params=-" + huge, 0, nullptr},
        {"type=dividebrot5 params=1e10", 0, nullptr},
        {"type=dividebrot5 params=-" + huge, 0, nullptr},
        {"type=complexbasin params=1e10", 0, nullptr},
        {"type=complexbasin params=0/1e10", 0, nullptr},
        {"type=diffusion params=1e10/1e10/1e10", 0, nullptr},
        {"type=diffusion params=-" + huge + "/-" + huge + "/-" + huge, 0, nullptr},
        {"type=bifmay params=300/0.9/1e10", 0, nullptr},
        {"type=icons params=-2.34/2/0.2/0.1/0/" + huge, 0, nullptr},
        {"type=dynamic params=" + huge, 3, "# of intervals must lie between -32767 and 32767"},
        {"type=mandelcloud params=-" + huge, 3, "# of intervals must lie between -32767 and 32767"},
        {"type=dynamic params=32767", 3, "# of intervals must lie between -32767 and 32767"},
        {"type=bifurcation params=" + huge, 3, "Filter Cycles must be at most 4294967295"},
        {"type=*biflambda params=1e10", 3, "Filter Cycles must be at most 4294967295"},
        {"type=cellular params=11/3311100320/41/1e20", 3,
         "Starting Row Number must be from -2147483648 to 2147483647"},
        {"type=cellular params=11/3311100320/41/-1e20", 3,
         "Starting Row Number must be from -2147483648 to 2147483647"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args);
        const Outcome r = run("batch=yes " + row.args + " savename=x.gif overwrite=yes");
        EXPECT_EQ(r.status, row.status) << r.errors;
        EXPECT_FALSE(contains(r.errors, "runtime error")) << r.errors;
        if (row.said != nullptr) {
            EXPECT_TRUE(contains(r.errors, row.said)) << r.errors;
        }
        EXPECT_EQ(std::filesystem::exists(dir_ + "/x.gif"), row.status == 0);
        std::filesystem::remove(dir_ + "/x.gif");
    }
}
