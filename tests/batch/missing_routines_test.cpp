// Interim: a type whose set-up or drawing routine is not built ends its batch
// run honestly: one report of the missing routine, no file, exit 3, at once.
// A row leaves this table when its type's routines are built.
#include <chrono>
#include <sstream>

#include "batch_fixture.h"

namespace {

// Runs the batch program once for each type in a table and checks the exit status, the files left,
// the error lines and the time taken against what the row expects. The error text is first cut
// down to the reports that concern the type, so that it can be compared exactly with one expected
// line. The rows share the fixture's directory, so each must leave it empty for the next.
class MissingRoutineRun : public BatchRun {};

// Reports that every start-up prints while those parts are not built.
bool is_startup_report(const std::string& line)
{
    // The whole line must match, with the routine named last; a type's own report names its
    // routine first and so is kept.
    for (const char* routine : {"evolver_start_values", "text_window_init",
                                "reset_delay_calibration", "help_open", "help_close"})
        if (line == std::string("not available in this build: ") + routine)
            return true;
    return false;
}

// Order and repeats are kept, so a routine reported twice gives two entries and fails the
// comparison with a single one.
std::vector<std::string> missing_reports(const std::string& errors)
{
    std::vector<std::string> out;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);)
        if (line.find("not available") != std::string::npos && !is_startup_report(line))
            out.push_back(line);
    return out;
}

} // namespace

TEST_F(MissingRoutineRun, EveryUnbuiltTypeEndsWithThreeAndNoFile)
{
    const struct {
        const char* type;
        const char* routine;
    } rows[] = {
        {"ifs", "ifs_draw"}, {"*ifs3d", "ifs_draw"}, {"lsystem", "l_system_draw"}, {"julibrot", "julibrot_setup"},
        {"*julibrot", "julibrot_setup"}, {"dynamic", "dynamic_setup"}, {"mandelcloud", "dynamic_setup"},
        {"kamtorus", "orbit_setup_fixed"}, {"*kamtorus", "orbit_setup_fixed"},
        {"kamtorus3d", "orbit_setup_fixed"}, {"*kamtorus3d", "orbit_setup_fixed"},
        {"lorenz", "orbit_setup_fixed"}, {"*lorenz", "orbit_setup_fixed"}, {"lorenz3d", "orbit_setup_fixed"},
        {"*lorenz3d", "orbit_setup_fixed"}, {"rossler3d", "orbit_setup_fixed"},
        {"*rossler3d", "orbit_setup_fixed"}, {"henon", "orbit_setup_fixed"}, {"*henon", "orbit_setup_fixed"},
        {"julia_inverse", "orbit_setup_fixed"}, {"*julia_inverse", "orbit_setup_fixed"},
        {"pickover", "orbit_setup_float"}, {"gingerbreadman", "orbit_setup_float"},
        {"hopalong", "orbit_setup_float"}, {"martin", "orbit_setup_float"},
        {"lorenz3d1", "orbit_setup_float"}, {"lorenz3d3", "orbit_setup_float"},
        {"lorenz3d4", "orbit_setup_float"}, {"icons", "orbit_setup_float"}, {"icons3d", "orbit_setup_float"},
        {"chip", "orbit_setup_float"}, {"quadruptwo", "orbit_setup_float"}, {"threeply", "orbit_setup_float"},
        {"latoocarfian", "orbit_setup_float"},
    };
    for (const auto& row : rows) {
        const auto start = std::chrono::steady_clock::now();
        // The quotes keep the star of names such as *ifs3d from being taken as a file pattern by a
        // shell.
        Outcome r = run(std::string("batch=yes 'type=") + row.type + "' savename=out.gif");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, 3) << row.type << "\n" << r.errors;
        EXPECT_TRUE(files().empty()) << row.type;
        // For ifs the list must be exactly "ifs_draw not available in this build"; no report, or a
        // second one, fails.
        EXPECT_EQ(missing_reports(r.errors), std::vector<std::string>{std::string(row.routine) + " not available in this build"})
            << row.type;
        EXPECT_LT(seconds, 1.0) << row.type;
        // The checks above do not stop the loop, so a file wrongly saved is removed here before it
        // can fail the next row too.
        for (const std::string& f : files())
            std::filesystem::remove(dir_ + "/" + f);
    }
}
