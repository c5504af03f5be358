// The distance estimator as a keyword, through the whole program: from the
// command line, kvsetup.ini and a parameter entry it changes the picture,
// and a reset in an entry takes it away again.
#include <fstream>

#include "batch_fixture.h"

namespace {

class DistanceEstimatorRun : public BatchRun {};

} // namespace

TEST_F(DistanceEstimatorRun, TheKeywordChangesThePictureFromEverySource)
{
    ASSERT_TRUE(std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0) << "python3-pil is needed";
    std::ofstream(dir_ + "/e.par") << "on {\n  distest=1\n  }\n\nedge {\n  distest=-3\n  }\n\n"
                                      "off {\n  reset type=mandel\n  }\n";
    const std::string plain_ini = "[Pelgrave]\nImageWidth=64\nImageHeight=48\n";
    const struct {
        const char* name;
        const char* args;
        const char* ini;   // the [kelvaron] lines, or null
        bool drawn_as_none;
    } runs[] = {
        {"none.gif", "", nullptr, true},
        {"line.gif", "distest=1", nullptr, false},
        {"width.gif", "distest=2/100", nullptr, false},
        {"edge.gif", "distest=-3", nullptr, false},
        {"ini.gif", "", "distest=1", false},
        {"entry.gif", "@e.par/on", nullptr, false},
        {"entry_edge.gif", "@e.par/edge", nullptr, false},
        // The reset of an entry clears an estimator given before it.
        {"reset.gif", "distest=1 @e.par/off", nullptr, true},
        {"ini_reset.gif", "@e.par/off", "distest=1", true},
    };
    std::vector<std::string> names;
    for (const auto& r : runs) {
        write_ini(plain_ini + (r.ini ? std::string("[kelvaron]\n") + r.ini + "\n" : ""));
        const Outcome o = run(std::string("batch=yes ") + r.args + " savename=" + r.name);
        EXPECT_EQ(o.status, 0) << r.name << "\n" << o.errors;
        names.push_back(r.name);
    }
    const std::map<std::string, Pixels> seen = pixels_of(names);
    ASSERT_EQ(seen.size(), names.size());
    const std::string none = seen.at("none.gif").digest;
    ASSERT_FALSE(none.empty());
    for (const auto& r : runs) {
        if (r.drawn_as_none)
            EXPECT_EQ(seen.at(r.name).digest, none) << r.name;
        else
            EXPECT_NE(seen.at(r.name).digest, none) << r.name;
    }
    // The two values from the command line and from the entry are one
    // setting: they draw the same picture.
    EXPECT_EQ(seen.at("line.gif").digest, seen.at("ini.gif").digest);
    EXPECT_EQ(seen.at("line.gif").digest, seen.at("entry.gif").digest);
    EXPECT_EQ(seen.at("edge.gif").digest, seen.at("entry_edge.gif").digest);
}
