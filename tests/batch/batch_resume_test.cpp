// An image saved half-finished in one process is restored by a batch run of
// the program, resumed, saved, and comes out with the pixels of an
// uninterrupted calculation.
#include "tests/batch/batch_engine_fixture.h"

#include <sys/wait.h>

#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "formulas/type_defaults.h"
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
// work state belongs to the old grid, so it is not finished on the new one.
TEST_F(BatchResume, ImageRestoredAtAnotherSizeIsNotResumed)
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
    EXPECT_EQ(run_program("batch=yes half.gif savename=done.gif", errors), 3) << errors;
    EXPECT_FALSE(file_exists(path("done.gif").c_str()));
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
