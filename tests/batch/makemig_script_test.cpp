// The script of a grid save, run as a user would: "Save Current Parameters"
// with 2 x 3 multiples writes the pieces' entries and makemig.sh, and the
// script renders every piece with the built program and joins them into
// kelvmig.gif.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "files/comments.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_rows_palette.h"
#include "files/keyword_rows_view.h"
#include "files/parameter_entry_file.h"
#include "files/parameter_save.h"
#include "files/startup_args.h"
#include "services/palette.h"
#include "services/text_test_support.h"
#include "support/parameter_save_settings.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"

namespace {

namespace fs = std::filesystem;

constexpr int DOWN = 1000 + 80;
constexpr int ENTER = 13;

// The body writer the program binds (read before any test replaces it).
const auto program_keyword_writer = write_parameter_keywords;

std::string shell_word(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Status of a shell command (-1 when it did not exit).
int status_of(const std::string& command)
{
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

class MakemigScript : public text_test::TextWindowTest {
protected:
    std::string root_;
    char kept_dir_[4096] = {};

    void SetUp() override
    {
        TextWindowTest::SetUp();
        char tmpl[] = "/tmp/pelgrave-makemig-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = fs::canonical(tmpl).string();
        ASSERT_NE(getcwd(kept_dir_, sizeof kept_dir_), nullptr);
        write_parameter_keywords = program_keyword_writer;
        test_support::reset_parameter_save_settings();
        workdir[0] = '\0';
        par_entry_name[0] = '\0';
        maxiter = 60;
        // Corners written as corners, whole pixel steps of 1/16 across and
        // 1/32 down the whole 64 x 72 image: every piece's corners are exact.
        use_center_mag = 0;
        // One pass in floating point: no guessed pixel and no fixed-point
        // rounding that depends on the image's own size.
        passes = '1';
        float_math = 1;
        view_xmin = view_x3rd = -2.0;
        view_xmax = -2.0 + 63.0 / 16;
        view_ymax = 1.25;
        view_ymin = view_y3rd = 1.25 - 71.0 / 32;
        // The size every piece renders at: the batch runs read it from the
        // kvsetup.ini beside the parameter file.
        xdots = 32;
        ydots = 24;
        color_count = 256;
        // A palette with a colour of its own for every count up to maxiter.
        for (int k = 0; k < 256; ++k) {
            color_palette[k][0] = uint8_t(k & 63);
            color_palette[k][1] = uint8_t((k * 7) & 63);
            color_palette[k][2] = uint8_t((k * 13) & 63);
        }
        stackscreen();
        pump();
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(kept_dir_), 0);
        std::error_code ec;
        fs::remove_all(root_, ec);
        TextWindowTest::TearDown();
    }

    // Saves a 2 x 3 grid named "grid" into grid.par in `dir` (made under the
    // scratch root, with kvsetup.ini); true when written.
    bool save_grid(const std::string& dir)
    {
        fs::create_directories(dir);
        std::ofstream(dir + "/kvsetup.ini") << "[Pelgrave]\nImageWidth=32\nImageHeight=24\n";
        fs::create_directories(root_ + "/xdg");
        if (chdir(dir.c_str()) != 0)
            return false;
        std::strcpy(parmfile, "grid.par");
        text_test::put_keys({DOWN});
        text_test::put_text("grid");
        for (int k = 0; k < 8; ++k)
            text_test::put_keys({DOWN});
        text_test::put_text("2");
        text_test::put_keys({DOWN});
        text_test::put_text("3");
        text_test::put_keys({ENTER});
        const bool written = save_parameters_entry() == 1;
        return chdir(root_.c_str()) == 0 && written;
    }

    // Runs makemig.sh of `dir` (or the script `script`) from the scratch
    // root with PELGRAVE set to the built program: its status.
    int run_script(const std::string& dir, std::string script = "") const
    {
        if (script.empty())
            script = dir + "/makemig.sh";
        const std::string program = std::string(PELGRAVE_BINARY_DIR) + "/pelgrave";
        const std::string command = "cd " + shell_word(root_) + " && env XDG_CONFIG_HOME=" + shell_word(root_ + "/xdg") +
                                    " HOME=" + shell_word(root_) + " PELGRAVE=" + shell_word(program) + " timeout 300 " +
                                    shell_word(script) + " </dev/null >/dev/null 2>" + shell_word(root_ + "/stderr.txt");
        return status_of(command);
    }
    std::string errors() const
    {
        std::ifstream in(root_ + "/stderr.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // What PIL sees of kelvmig.gif: "frames N" and one "at X Y W H" a frame.
    static std::string pil_frames(const std::string& gif)
    {
        const std::string code =
            "import sys\n"
            "from PIL import Image\n"
            "im = Image.open(sys.argv[1])\n"
            "print('version', im.info.get('version', b'').decode(), 'size', *im.size, 'frames', im.n_frames)\n"
            "for k in range(im.n_frames):\n"
            "    im.seek(k)\n"
            "    x0, y0, x1, y1 = im.tile[0][1]\n"
            "    print('at', x0, y0, x1 - x0, y1 - y0)\n";
        const std::string out_path = gif + ".pil";
        const int status = status_of("/usr/bin/python3 -c " + shell_word(code) + " " + shell_word(gif) + " >" +
                                     shell_word(out_path) + " 2>&1");
        std::ifstream in(out_path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove(out_path);
        return status == 0 ? text : "failed: " + text;
    }
};

}   // namespace

// Every piece rendered beside the parameter file (also in a directory whose
// name holds a blank and a quote), then joined: status 0, six frames at
// their places on a 64 x 72 screen, the pieces gone.
TEST_F(MakemigScript, RendersEveryPieceAndJoinsThem)
{
    for (const char* leaf : {"pieces", "it's a dir"}) {
        SCOPED_TRACE(leaf);
        const std::string dir = root_ + "/" + leaf;
        ASSERT_TRUE(save_grid(dir));
        ASSERT_TRUE(fs::exists(dir + "/makemig.sh"));
        EXPECT_EQ(run_script(dir), 0) << errors();
        EXPECT_EQ(pil_frames(dir + "/kelvmig.gif"), "version GIF87a size 64 72 frames 6\n"
                                                    "at 0 0 32 24\nat 32 0 32 24\n"
                                                    "at 0 24 32 24\nat 32 24 32 24\n"
                                                    "at 0 48 32 24\nat 32 48 32 24\n");
        for (const char* piece : {"kvmig_00.gif", "kvmig_12.gif"})
            EXPECT_FALSE(fs::exists(dir + "/" + piece)) << piece;
    }
}

// A piece that cannot be saved (its file name is a directory) stops the
// script with that run's status, after the run's reason and the script's
// line naming the piece and its entry: the pieces after it are not rendered
// and nothing is joined.
TEST_F(MakemigScript, AFailedPieceStopsTheScript)
{
    const std::string dir = root_ + "/pieces";
    ASSERT_TRUE(save_grid(dir));
    fs::create_directory(dir + "/kvmig_01.gif");
    EXPECT_EQ(run_script(dir), 3) << errors();
    const std::string said = errors();
    const size_t reason = said.find("kvmig_01.gif: Is a directory");
    const size_t piece =
        said.find("makemig.sh: the piece kvmig_01.gif (entry grid_01 of grid.par) was not made, exit status 3; "
                  "nothing is joined\n");
    EXPECT_NE(reason, std::string::npos) << said;
    EXPECT_NE(piece, std::string::npos) << said;
    EXPECT_LT(reason, piece) << said;
    EXPECT_TRUE(fs::is_regular_file(dir + "/kvmig_00.gif"));
    EXPECT_TRUE(fs::is_directory(dir + "/kvmig_01.gif"));
    for (const char* later : {"kvmig_02.gif", "kvmig_10.gif", "kvmig_12.gif", "kelvmig.gif"})
        EXPECT_FALSE(fs::exists(dir + "/" + later)) << later;
}

// A script whose parameter file's directory is gone says which directory
// and why, and ends with 3 before it renders anything.
TEST_F(MakemigScript, AScriptWithoutItsDirectorySaysWhy)
{
    const std::string dir = root_ + "/it's gone";
    ASSERT_TRUE(save_grid(dir));
    const std::string moved = root_ + "/moved.sh";
    fs::copy_file(dir + "/makemig.sh", moved);
    fs::remove_all(dir);
    EXPECT_EQ(run_script(dir, moved), 3) << errors();
    EXPECT_EQ(errors(), "makemig.sh: Can't change to " + dir +
                            ": No such file or directory (the directory of grid.par, where the pieces are made)\n");
    EXPECT_FALSE(fs::exists(root_ + "/kvmig_00.gif"));
    EXPECT_FALSE(fs::exists(root_ + "/kelvmig.gif"));
}

// The joined pieces are the image the whole view gives at 64 x 72: every
// piece renders at the size its corners were worked out for.
TEST_F(MakemigScript, TheJoinedPiecesAreTheWholeImage)
{
    const std::string dir = root_ + "/pieces";
    ASSERT_TRUE(save_grid(dir));
    ASSERT_EQ(run_script(dir), 0) << errors();

    // The whole view as one entry of its own, rendered at the joined size.
    const std::string whole = root_ + "/whole";
    fs::create_directories(whole);
    std::ofstream(whole + "/kvsetup.ini") << "[Pelgrave]\nImageWidth=64\nImageHeight=72\n";
    ASSERT_EQ(chdir(whole.c_str()), 0);
    xdots = 64;
    ydots = 72;
    std::strcpy(parmfile, "whole.par");
    text_test::put_keys({DOWN});
    text_test::put_text("whole");
    text_test::put_keys({ENTER});
    ASSERT_EQ(save_parameters_entry(), 1);
    ASSERT_EQ(chdir(root_.c_str()), 0);
    const std::string program = std::string(PELGRAVE_BINARY_DIR) + "/pelgrave";
    ASSERT_EQ(status_of("cd " + shell_word(whole) + " && env XDG_CONFIG_HOME=" + shell_word(root_ + "/xdg") +
                        " HOME=" + shell_word(root_) + " " + shell_word(program) +
                        " batch=yes '@whole.par/whole' savename=whole.gif >/dev/null 2>&1"),
              0);

    const std::string code =
        "import sys\n"
        "from PIL import Image\n"
        "joined = Image.open(sys.argv[1])\n"
        "joined.seek(joined.n_frames - 1)\n"
        "a = joined.convert('RGB')\n"
        "b = Image.open(sys.argv[2]).convert('RGB')\n"
        "assert a.size == b.size, (a.size, b.size)\n"
        "diff = [(x, y) for y in range(a.size[1]) for x in range(a.size[0]) if a.getpixel((x, y)) != "
        "b.getpixel((x, y))]\n"
        "print(len(diff), diff[:8])\n";
    const std::string out = root_ + "/compare.txt";
    const int status = status_of("/usr/bin/python3 -c " + shell_word(code) + " " + shell_word(dir + "/kelvmig.gif") + " " +
                                 shell_word(whole + "/whole.gif") + " >" + shell_word(out) + " 2>&1");
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << text;
    EXPECT_EQ(text, "0 []\n");
}
