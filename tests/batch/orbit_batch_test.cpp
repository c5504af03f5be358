// Orbit images in batch runs: an interrupted orbit image finished by a new
// process, the IFS and attractor commands with their files, and an IFS entry
// that cannot be found.
#include "tests/batch/batch_engine_fixture.h"

#include <fstream>
#include <sstream>


using namespace gif_test;

namespace {

using batch_test::interrupt_at;

class OrbitBatch : public batch_test::BatchFixture {
protected:
    // The pixels of the saved image `name`, shown at 64 x 50, that are not
    // the background.
    int lit_pixels_of(const char* name)
    {
        make_image(64, 50, 256);
        if (redisplay(name) != 0)
            return -1;
        int lit = 0;
        for (uint8_t p : pixels())
            lit += p != 0;
        return lit;
    }
};

int count_differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int d = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        d += a[i] != b[i];
    return d + int(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

}  // namespace

// Stopped at a poll, saved, restored by a new process and finished: the
// pixels of the uninterrupted image.  The fixed-point driver does not plot
// the first in-image point after a resume, so one pixel may differ there.
TEST_F(OrbitBatch, InterruptedOrbitImageFinishesInANewProcess)
{
    struct Case {
        const char* settings;
        int stop_at;
        int allowed;
    };
    for (const Case& c : {Case{"type=*henon float=yes", 5000, 0}, Case{"type=*lorenz float=yes", 20000, 0},
                          Case{"type=henon", 5000, 1}, Case{"type=kamtorus", 3000, 1},
                          Case{"type=mandel passes=o orbitdrawmode=r", 300, 0},
                          Case{"type=mandel passes=o orbitdrawmode=f", 40, 0}}) {
        SCOPED_TRACE(c.settings);
        std::string errors;
        std::filesystem::remove(path("whole.gif"));
        ASSERT_EQ(run_program(std::string("batch=yes maxiter=60 savename=whole.gif ") + c.settings, errors), 0)
            << errors;
        make_image(64, 50, 256);
        std::snprintf(restore_name, sizeof restore_name, "whole.gif");
        ASSERT_EQ(load_image_parameters(), 0);
        ASSERT_EQ(redisplay("whole.gif"), 0);
        const std::vector<uint8_t> whole = pixels();
        int lit = 0;
        for (uint8_t p : whole)
            lit += p != 0;
        ASSERT_GT(lit, 10) << "the uninterrupted image shows the orbits";

        maxiter_setting = maxiter;
        // The saved third corner is rounded to printed precision; the
        // calculation start drops it as the batch run did.
        view_x3rd = view_xmin;
        view_y3rd = view_ymin;
        interrupt_at = c.stop_at;
        EXPECT_NE(start(), 0);
        interrupt_at = 0;
        ASSERT_EQ(calc_status, 2);
        ASSERT_GT(count_differences(pixels(), whole), 0) << "stopped before the end";
        ASSERT_EQ(save_as("half.gif"), 0);
        resume_free();

        std::filesystem::remove(path("done.gif"));
        EXPECT_EQ(run_program("batch=yes half.gif savename=done.gif", errors), 0) << errors;
        ASSERT_TRUE(file_exists(path("done.gif").c_str())) << errors;
        make_image(64, 50, 256);
        ASSERT_EQ(redisplay("done.gif"), 0);
        EXPECT_LE(count_differences(pixels(), whole), c.allowed);
    }
}

TEST_F(OrbitBatch, IfsAndAttractorCommandsSaveTheirImagesAndTheOrbitFile)
{
    std::filesystem::copy_file(std::string(PELGRAVE_SOURCE_DIR) + "/data/kelvaron.ifs", path("kelvaron.ifs"));
    std::string errors;
    for (const char* entry : {"kv_triangle", "kv_pyramid"}) {
        SCOPED_TRACE(entry);
        std::filesystem::remove(path("i.gif"));
        EXPECT_EQ(run_program(std::string("batch=yes type=ifs ifs=") + entry + " savename=i.gif", errors), 0) << errors;
        ASSERT_TRUE(file_exists(path("i.gif").c_str())) << errors;
        EXPECT_GT(lit_pixels_of("i.gif"), 10);
    }

    // The double-precision twin with the orbit file: every point of an
    // independent loop of the map, in "%g".
    EXPECT_EQ(run_program("batch=yes type=*henon float=yes orbitsave=yes maxiter=150 savename=h.gif", errors), 0)
        << errors;
    EXPECT_TRUE(file_exists(path("h.gif").c_str()));
    std::ifstream raw(path("orbits.raw"));
    std::string line;
    ASSERT_TRUE(std::getline(raw, line));
    EXPECT_EQ(line, "pointlist x y z color");
    double x = 1, y = 1;
    long count = 0;
    bool same = true;
    while (std::getline(raw, line)) {
        const double nx = 1 + y - 1.4 * x * x, ny = 0.3 * x;
        x = nx;
        y = ny;
        char want[96];
        std::snprintf(want, sizeof want, "%g %g %g 15", x, y, 0.0);
        if (same && line != want) {
            ADD_FAILURE() << "line " << count + 2 << ": " << line << " against " << want;
            same = false;
        }
        ++count;
    }
    EXPECT_EQ(count, 150L * 1024 + 1);
}

// A 3D IFS image keeps its entry's name: the parameter entry written from
// the saved image names it and draws it again.  (The entry's type=ifs3d
// reads back as ifs, which draws the 3D definition about its own origin, so
// the picture is not the same one.)
TEST_F(OrbitBatch, AThreeDIfsImageKeepsItsEntryName)
{
    std::filesystem::copy_file(std::string(PELGRAVE_SOURCE_DIR) + "/data/kelvaron.ifs", path("kelvaron.ifs"));
    std::string errors;
    ASSERT_EQ(run_program("batch=yes type=*ifs3d ifs=kv_pyramid savename=p.gif", errors), 0) << errors;
    ASSERT_EQ(run_program("batch=yes filename=p.gif makepar=e.par/pyramid", errors), 0) << errors;
    std::ifstream in(path("e.par"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("ifs=kv_pyramid"), std::string::npos) << text.str();
    ASSERT_EQ(run_program("batch=yes @e.par/pyramid savename=again.gif", errors), 0) << errors;
    EXPECT_GT(lit_pixels_of("again.gif"), 10);
}

TEST_F(OrbitBatch, MissingIfsEntryShowsItsMessageAndSavesNothing)
{
    std::filesystem::copy_file(std::string(PELGRAVE_SOURCE_DIR) + "/data/kelvaron.ifs", path("kelvaron.ifs"));
    std::string errors;
    EXPECT_EQ(run_program("batch=yes type=ifs ifs=nosuch savename=n.gif", errors), 3);
    EXPECT_NE(errors.find("'nosuch'"), std::string::npos) << errors;
    EXPECT_FALSE(file_exists(path("n.gif").c_str()));
}
