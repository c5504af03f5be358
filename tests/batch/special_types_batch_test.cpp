// The self-drawing types of this build as batch runs of the program: an
// L-system from the shipped entries and julibrot, and the runs that cannot
// start, which save nothing and exit 3.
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
