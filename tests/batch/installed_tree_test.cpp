// The program as `cmake --install` lays it out under a prefix other than the
// configured one (bin/, lib/pelgrave/, share/pelgrave/), run from an empty
// directory: it finds its shipped formula, parameter entries, colour maps
// (the default one too), its help file and a kvsetup.ini in share/pelgrave
// beside its own directory, and still does once the install tree has moved.
// Each run says what the same run of the build tree's program says, and
// writes the same picture (its size, colours and pixels; a saved image also
// holds its calculation time) or the same document.
#include "batch_fixture.h"

#include "plainpic/tool_run.h"

namespace {

class InstalledTree : public BatchRun {};

TEST_F(InstalledTree, FindsItsFilesBesideItsDirectoryWhereverItIs)
{
    if (std::filesystem::exists(PELGRAVE_DATA_DIR))
        GTEST_SKIP() << "the files installed in " PELGRAVE_DATA_DIR " would be found all the same";
    const std::string prefix = dir_ + "/prefix";
    const std::string install = "'" PELGRAVE_CMAKE_COMMAND "' --install '" PELGRAVE_BINARY_DIR "' --prefix '" +
                                prefix + "' >'" + dir_ + "/install.txt' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << text_of(dir_ + "/install.txt");
    std::filesystem::remove(dir_ + "/install.txt");
    // The small image of the scratch directory's kvsetup.ini, which the build
    // tree's program reads there, is set where the data files are.
    std::filesystem::copy_file(dir_ + "/kvsetup.ini", prefix + "/" PELGRAVE_DATA_SUBDIR "/kvsetup.ini");

    struct Job {
        const char* what;
        const char* args;
        const char* made;   // the file the run writes
    };
    const Job jobs[] = {
        {"the default colour map", "batch=yes savename=out.gif", "out.gif"},
        {"a shipped formula", "batch=yes type=formula formulaname=KelvQuad savename=out.gif", "out.gif"},
        {"a shipped entry", "batch=yes @kelvaron.par/Seahorse_Valley savename=out.gif", "out.gif"},
        {"a shipped map", "batch=yes map=altern.map savename=out.gif", "out.gif"},
        {"the help file", "batch=yes makedoc=help.doc", "help.doc"},
    };
    // A picture as PIL shows it, or a document's bytes.
    struct Written {
        int width = 0, height = 0;
        std::vector<int> palette;
        std::vector<uint8_t> bytes;   // the pixels' colour indexes, or the document
        bool operator==(const Written&) const = default;
    };
    const auto written_in = [](const std::string& path) {
        Written w;
        if (path.size() < 4 || path.compare(path.size() - 4, 4, ".gif") != 0) {
            w.bytes = read_bytes(path);
            return w;
        }
        const tool_run::PilView v = tool_run::pil_read(path);
        std::filesystem::remove(path + ".pilraw");
        if (v.ok)
            w = {v.width, v.height, v.palette, v.pixels};
        return w;
    };

    // What the build tree's program says and writes, run where the scratch
    // kvsetup.ini is.
    std::vector<std::string> said;
    std::vector<Written> written;
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.what);
        const Outcome r = run(job.args);
        ASSERT_EQ(r.status, 0) << r.errors;
        said.push_back(r.errors);
        written.push_back(written_in(dir_ + "/" + job.made));
        ASSERT_FALSE(written.back().bytes.empty());
        std::filesystem::remove(dir_ + "/" + job.made);
    }

    std::filesystem::create_directory(dir_ + "/empty");
    const std::string moved = dir_ + "/moved/elsewhere";
    for (const std::string& tree : {prefix, moved}) {
        SCOPED_TRACE(tree);
        if (tree == moved) {
            std::filesystem::create_directories(dir_ + "/moved");
            std::filesystem::rename(prefix, moved);
        }
        for (size_t k = 0; k < std::size(jobs); ++k) {
            SCOPED_TRACE(jobs[k].what);
            const Outcome r = run(jobs[k].args, "", "", tree + "/bin/pelgrave", "empty");
            EXPECT_EQ(r.status, 0) << r.errors;
            EXPECT_FALSE(contains(r.errors, "Could not load color map")) << r.errors;
            EXPECT_EQ(r.errors, said[k]);
            const std::string made = dir_ + "/empty/" + jobs[k].made;
            EXPECT_TRUE(written_in(made) == written[k]) << "what was written differs from the build tree's";
            std::filesystem::remove(made);
            EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/empty"));
        }
    }
}

} // namespace
