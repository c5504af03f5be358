// An image saved half-finished in one process is restored by a batch run of
// the program, resumed, saved, and comes out with the pixels of an
// uninterrupted calculation.
#include "tests/batch/batch_engine_fixture.h"

#include <set>
#include <sstream>
#include <sys/wait.h>

#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "formulas/bignum/bignum.h"
#include "formulas/type_defaults.h"
#include "state/iteration_state.h"
#include "shell/engine_loop.h"

using namespace gif_test;

namespace {

using batch_test::interrupt_at;

class BatchResume : public batch_test::BatchFixture {
protected:
    void use(const char* type, char drawing)
    {
        int16_t t = type_index(type);
        fractal_type = t;
        current_type_entry = &fractalspecific[t];
        load_type_defaults();
        float_requested = fractalspecific[t].isinteger == 0 ? 1 : 0;
        view_xmin = view_x3rd = current_type_entry->corner_defaults[0];
        view_xmax = current_type_entry->corner_defaults[1];
        view_ymin = view_y3rd = current_type_entry->corner_defaults[2];
        view_ymax = current_type_entry->corner_defaults[3];
        maxiter = 150;
        inside = 1;
        outside = -1;
        passes = drawing;
        periodicity = 0;
        release = program_version;
    }
};

} // namespace

TEST_F(BatchResume, HalfFinishedImageResumesInANewProcess)
{
    struct Case {
        const char* settings;
        int16_t width, height;
    };
    for (const Case& c : {Case{"type=mandel passes=1", 64, 50}, Case{"type=julia passes=2", 64, 50},
                          Case{"type=mandel passes=g", 64, 50}, Case{"type=mandel float=yes passes=2", 64, 50},
                          Case{"type=mandel passes=1", 97, 61}, Case{"type=julia passes=2", 83, 127},
                          Case{"type=mandel float=yes passes=1", 97, 61}}) {
        const char* settings = c.settings;
        SCOPED_TRACE(std::string(settings) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string ini = "[Pelgrave]\nImageWidth=" + std::to_string(c.width) +
                                "\nImageHeight=" + std::to_string(c.height) + "\n";
        write_file(path("kvsetup.ini"), std::vector<uint8_t>(ini.begin(), ini.end()));
        std::string errors;
        // The program's own uninterrupted image.
        std::filesystem::remove(path("whole.gif"));
        ASSERT_EQ(run_program(std::string("batch=yes periodicity=0 maxiter=150 savename=whole.gif ") + settings, errors), 0)
            << errors;
        make_image(c.width, c.height, 256);
        std::snprintf(restore_name, sizeof restore_name, "whole.gif");
        ASSERT_EQ(load_image_parameters(), 0);
        ASSERT_EQ(redisplay("whole.gif"), 0);
        const std::vector<uint8_t> whole = pixels();
        const std::vector<double> whole_corners{view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd};

        // Its settings calculated again here, interrupted early and saved.
        maxiter_setting = maxiter;
        {
            ASSERT_EQ(start(), 0);
            std::vector<uint8_t> again = pixels();
            int d = 0;
            for (size_t i = 0; i < again.size(); ++i)
                d += again[i] != whole[i];
            EXPECT_EQ(d, 0) << "in-process recalculation differs";
            std::snprintf(restore_name, sizeof restore_name, "whole.gif");
            ASSERT_EQ(load_image_parameters(), 0);
            maxiter_setting = maxiter;
        }
        interrupt_at = 3;
        EXPECT_NE(start(), 0);
        interrupt_at = 0;
        ASSERT_EQ(calc_status, 2);
        ASSERT_NE(pixels(), whole);
        ASSERT_EQ(save_as("half.gif"), 0);
        resume_free();

        // A new process restores, resumes and saves it.
        std::filesystem::remove(path("done.gif"));
        EXPECT_EQ(run_program("batch=yes half.gif savename=done.gif", errors), 0) << errors;
        ASSERT_TRUE(file_exists(path("done.gif").c_str())) << errors;
        // The resumed image keeps the corners it was calculated with.
        std::snprintf(restore_name, sizeof restore_name, "done.gif");
        ASSERT_EQ(load_image_parameters(), 0);
        EXPECT_EQ(calc_status, 4);
        EXPECT_EQ((std::vector<double>{view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd}),
                  whole_corners);
        make_image(c.width, c.height, 256);
        ASSERT_EQ(redisplay("done.gif"), 0);
        std::vector<uint8_t> got = pixels();
        int differ = 0, first = -1;
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != whole[i]) {
                ++differ;
                if (first < 0)
                    first = int(i);
            }
        EXPECT_EQ(differ, 0) << "first at column " << first % c.width << " row " << first / c.width;

    }
}

// A half-finished image smaller than the restore keeps comes back larger; its
// work state belongs to the old grid, so it is not finished on the new one:
// the batch run draws it again on the new grid and saves it complete.
TEST_F(BatchResume, ImageRestoredAtAnotherSizeIsDrawnAgainNotResumed)
{
    use("mandel", '1');
    make_image(64, 48, 256);
    maxiter_setting = maxiter;
    interrupt_at = 3;
    EXPECT_NE(start(), 0);
    interrupt_at = 0;
    ASSERT_EQ(calc_status, 2);
    ASSERT_EQ(save_as("half.gif"), 0);
    resume_free();

    std::string errors;
    EXPECT_EQ(run_program("batch=yes half.gif savename=done.gif", errors), 0) << errors;
    ASSERT_TRUE(file_exists(path("done.gif").c_str()));
    ASSERT_EQ(run_program("batch=yes type=mandel maxiter=150 inside=1 passes=1 periodicity=0 savename=direct.gif",
                          errors),
              0)
        << errors;
    std::snprintf(restore_name, sizeof restore_name, "done.gif");
    ASSERT_EQ(load_image_parameters(), 0);
    EXPECT_EQ(calc_status, 4);
    make_image(64, 50, 256);
    ASSERT_EQ(redisplay("done.gif"), 0);
    const std::vector<uint8_t> done = pixels();
    make_image(64, 50, 256);
    ASSERT_EQ(redisplay("direct.gif"), 0);
    EXPECT_EQ(done, pixels());
}

// A named image that is complete in its file is shown, saved to savename and
// the run ends with 0: the program's own complete image and a foreign GIF
// without a record (plasma view).
TEST_F(BatchResume, CompleteNamedImageIsSaved)
{
    std::string errors;
    ASSERT_EQ(run_program("batch=yes maxiter=150 type=julia savename=whole.gif", errors), 0) << errors;
    ASSERT_TRUE(require_tool("/usr/bin/python3 -c 'import PIL'", "python3-pil"));
    const std::string script = "from PIL import Image\n"
                               "im = Image.new('P', (60, 52))\n"
                               "im.putpalette([(i * 7) % 256 for i in range(768)])\n"
                               "im.putdata([(x * 3 + y * 5) % 256 for y in range(52) for x in range(60)])\n"
                               "im.save('" + path("foreign.gif") + "')\n";
    write_file(path("make.py"), std::vector<uint8_t>(script.begin(), script.end()));
    int status = 0;
    run_command("/usr/bin/python3 " + path("make.py") + " 2>&1", &status);
    ASSERT_EQ(status, 0);

    struct Case {
        const char* file;
        int16_t width, height;
    };
    for (const Case& c : {Case{"whole.gif", 64, 50}, Case{"foreign.gif", 60, 52}}) {
        SCOPED_TRACE(c.file);
        make_image(c.width, c.height, 256);
        ASSERT_EQ(redisplay(c.file), 0);
        const std::vector<uint8_t> shown = pixels();
        std::filesystem::remove(path("again.gif"));
        EXPECT_EQ(run_program(std::string("batch=yes ") + c.file + " savename=again.gif", errors), 0) << errors;
        ASSERT_TRUE(file_exists(path("again.gif").c_str())) << errors;
        std::snprintf(restore_name, sizeof restore_name, "again.gif");
        ASSERT_EQ(load_image_parameters(), 0);
        EXPECT_EQ(calc_status, 4);
        make_image(c.width, c.height, 256);
        ASSERT_EQ(redisplay("again.gif"), 0);
        EXPECT_EQ(pixels(), shown);
    }
}

// A deep zoom in arbitrary precision: the batch run saves the corner block,
// this process restores it and recalculates the same pixels, and a save made
// half-way resumes in a new process to the uninterrupted pixels.
TEST_F(BatchResume, DeepZoomKeepsItsCornerBlockAndResumes)
{
    const std::string corners = "corners=-2.000000000000000000000000000000500000000"
                                "/-1.999999999999999999999999999999500000000"
                                "/0.000000000000000000000000000000100000000"
                                "/0.000000000000000000000000000000475000000";
    std::string errors;
    std::filesystem::remove(path("deep.gif"));
    ASSERT_EQ(run_program("batch=yes type=mandel periodicity=0 maxiter=150 " + corners + " savename=deep.gif", errors),
              0)
        << errors;
    // The file holds block 005 of 22 x (bflength + 2) bytes.
    const std::vector<uint8_t> file = read_file(path("deep.gif"));
    const std::string tag = "kelvaron005";
    auto at = std::search(file.begin(), file.end(), tag.begin(), tag.end());
    ASSERT_NE(at, file.end());
    size_t pos = size_t(at - file.begin()) + tag.size(), block = 0;
    while (pos < file.size() && file[pos] != 0) {
        block += file[pos];
        pos += size_t(file[pos]) + 1;
    }
    make_image(64, 50, 256);
    std::snprintf(restore_name, sizeof restore_name, "deep.gif");
    ASSERT_EQ(load_image_parameters(), 0);
    EXPECT_EQ(bf_math, 1);
    EXPECT_EQ(block, size_t(22) * size_t(bflength + 2));
    EXPECT_GE(decimals, 33);
    ASSERT_EQ(redisplay("deep.gif"), 0);
    const std::vector<uint8_t> whole = pixels();
    EXPECT_GT(std::set<uint8_t>(whole.begin(), whole.end()).size(), 3u);

    // Restored here and calculated again: the same pixels.
    std::snprintf(restore_name, sizeof restore_name, "deep.gif");
    ASSERT_EQ(load_image_parameters(), 0);
    maxiter_setting = maxiter;
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(bf_math, 1);
    EXPECT_EQ(pixels(), whole);

    // Interrupted, saved half-way, resumed by a new process.
    std::snprintf(restore_name, sizeof restore_name, "deep.gif");
    ASSERT_EQ(load_image_parameters(), 0);
    maxiter_setting = maxiter;
    interrupt_at = 3;
    EXPECT_NE(start(), 0);
    interrupt_at = 0;
    ASSERT_EQ(calc_status, 2);
    ASSERT_NE(pixels(), whole);
    ASSERT_EQ(save_as("half.gif"), 0);
    resume_free();
    std::filesystem::remove(path("done.gif"));
    EXPECT_EQ(run_program("batch=yes half.gif savename=done.gif", errors), 0) << errors;
    make_image(64, 50, 256);
    std::snprintf(restore_name, sizeof restore_name, "done.gif");
    ASSERT_EQ(load_image_parameters(), 0);
    EXPECT_EQ(calc_status, 4);
    ASSERT_EQ(redisplay("done.gif"), 0);
    EXPECT_EQ(pixels(), whole);
    reset_bignum_precision();
}

// A precision beyond what the segment holds is lowered with one message,
// and the deep view is still drawn.
TEST_F(BatchResume, PrecisionBeyondTheSegmentDrawsAfterOneMessage)
{
    const std::string ini = "[Pelgrave]\nImageWidth=8\nImageHeight=6\n";
    write_file(path("kvsetup.ini"), std::vector<uint8_t>(ini.begin(), ini.end()));
    std::string errors;
    ASSERT_EQ(run_program("batch=yes type=mandel bfdigits=1800 maxiter=60 "
                          "corners=-2.000000000000000000000000000000500000000"
                          "/-1.999999999999999999999999999999500000000"
                          "/0.000000000000000000000000000000100000000"
                          "/0.000000000000000000000000000000475000000 savename=wide.gif",
                          errors),
              0)
        << errors;
    EXPECT_TRUE(file_exists(path("wide.gif").c_str()));
    // One message about the precision; the other lines name routines of
    // later parts that the batch start reaches.
    std::istringstream lines(errors);
    std::string line;
    int about_precision = 0;
    while (std::getline(lines, line))
        if (line.find("precision") != std::string::npos) {
            ++about_precision;
            EXPECT_NE(line.find("Requested precision of 1800 too high"), std::string::npos) << line;
        } else {
            EXPECT_EQ(line.rfind("not available in this build: ", 0), 0u) << line;
        }
    EXPECT_EQ(about_precision, 1) << errors;
}
