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
#include "x_session.h"

#include <csignal>
#include <sstream>

namespace {

class InstalledTree : public BatchRun {
protected:
    // `cmake --install` of the build under dir_/prefix; its prefix.
    std::string install_tree()
    {
        const std::string prefix = dir_ + "/prefix";
        const std::string install = "'" PELGRAVE_CMAKE_COMMAND "' --install '" PELGRAVE_BINARY_DIR "' --prefix '" +
                                    prefix + "' >'" + dir_ + "/install.txt' 2>&1";
        EXPECT_EQ(std::system(install.c_str()), 0) << text_of(dir_ + "/install.txt");
        std::filesystem::remove(dir_ + "/install.txt");
        return prefix;
    }
};

TEST_F(InstalledTree, FindsItsFilesBesideItsDirectoryWhereverItIs)
{
    if (std::filesystem::exists(PELGRAVE_DATA_DIR))
        GTEST_SKIP() << "the files installed in " PELGRAVE_DATA_DIR " would be found all the same";
    const std::string prefix = install_tree();
    ASSERT_FALSE(HasFailure());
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

#ifdef PELGRAVE_WINDOW_MODULE_BUILT
// The window of the installed program, started from an empty home folder:
// Options -> Fractal Formula..., formula, opens the formula file's dialog in
// share/pelgrave proposing kelvaron.frm, and Return there lists its
// formulas; File -> Read @Batchfile... (its key "2") does the same for
// kelvaron.par's entries.  The dialogs and their lists are read from the
// log that PELGRAVE_DIALOG_LOG names.
TEST_F(InstalledTree, TheWindowOpensTheShippedFilesWhereTheyAre)
{
    if (std::filesystem::exists(PELGRAVE_DATA_DIR))
        GTEST_SKIP() << "the files installed in " PELGRAVE_DATA_DIR " would be found all the same";
    if (!x_session::tools_present())
        GTEST_SKIP() << "Xvfb, openbox and xdotool are not installed";
    const std::string prefix = install_tree();
    ASSERT_FALSE(HasFailure());
    const std::string program = prefix + "/bin/pelgrave";
    const std::string home = dir_ + "/home";
    std::filesystem::create_directories(home + "/run");
    std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
    const std::vector<std::string> env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                          "XDG_RUNTIME_DIR=" + home + "/run",
                                          "PELGRAVE_DIALOG_LOG=" + dir_ + "/dialogs.txt"};

    // The type list as the list box holds it, from a headless session.
    const std::string rows = dir_ + "/types.txt";
    run("", "dialog SelectFractal dump 171 " + rows + " click 2\nmenu 172", "", program, "home");
    std::vector<std::string> types;
    {
        std::istringstream in(text_of(rows));
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line))
            types.push_back(line);
    }
    const auto formula = std::find(types.begin(), types.end(), "formula");
    ASSERT_NE(formula, types.end()) << text_of(rows);
    // Home, then "f" moves from one type beginning with "f" to the next.
    std::string to_formula = "Home";
    for (auto t = types.begin() + 1; t <= formula; ++t)
        if ((*t)[0] == 'f')
            to_formula += " f";
    std::filesystem::remove_all(home + "/.config");

    x_session::Session x;
    ASSERT_TRUE(x.ok()) << "the X server and its window manager start";
    const pid_t pid = x_session::start_window(x, program, home, {}, env, dir_ + "/errors.txt");
    const std::string main = x.window_named(pid, "Kelvaron for Windows - Vers");
    ASSERT_FALSE(main.empty()) << "the main window opens";
    const auto exact = [](const char* name) { return [name](const std::string& n) { return n == name; }; };
    const auto menu = [&](const char* opening, const char* item) {
        x.keys(main, opening);
        x.window(pid, exact("pelgrave"));
        x.xdo(std::string("key --clearmodifiers ") + item);
    };
    // Each step: the window it waits for, then the keys it gets.
    const auto answer = [&](const std::string& window, const std::string& keys) {
        if (window.empty())
            return false;
        x.keys(window, keys);
        return x.gone(pid, window);
    };
    menu("alt+o", "f");
    EXPECT_TRUE(answer(x.window(pid, exact("Kelvaron for Windows")), to_formula + " Return")) << "the type list";
    EXPECT_TRUE(answer(x.window_named(pid, "Formula File to Load"), "Return")) << "the formula file's dialog";
    EXPECT_TRUE(answer(x.window(pid, exact("Kelvaron for Windows")), "Escape")) << "the list of formulas";
    x.keys(main, "2");
    EXPECT_TRUE(answer(x.window_named(pid, "Parameter File to Load"), "Return")) << "the parameter file's dialog";
    EXPECT_TRUE(answer(x.window(pid, exact("Kelvaron for Windows")), "Escape")) << "the list of entries";
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);

    // The lists, as they showed when they closed.
    const std::string log = text_of(dir_ + "/dialogs.txt");
    const auto listed = [&](const std::string& title) {
        const size_t at = log.find("static\t" + title + "\n");
        if (at == std::string::npos)
            return std::string();
        const size_t end = log.find("dialog\t", at);
        return log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    const std::string formulas = listed("Select a Formula"), entries = listed("Parameter Entry to Load");
    EXPECT_TRUE(contains(formulas, "\nitem\tKelvQuad\n")) << log;
    EXPECT_TRUE(contains(entries, "\nitem\tSeahorse_Valley\n")) << log;
    EXPECT_FALSE(contains(log, "File not found")) << log;
    EXPECT_FALSE(contains(log, "Can't find")) << log;
}
#endif

} // namespace
