// Every type of the type table chosen with type= alone (the formula, L-system
// and IFS types with a shipped file and entry) in a batch run: each saves a
// picture of more than one colour.  The types that the type list gives
// functions (the bifurcation family, the popcorn types, latoocarfian) draw
// with type= alone what they draw with those functions given, and an entry
// the writer made for them with other functions draws its own picture.
// One ctest case per type, so that the runs go side by side.
#include <fstream>

#include "batch_fixture.h"
#include "type_cases.h"

namespace {

// The functions the type list gives a type of its groups, and others that
// draw another picture; null for the other types.
struct FunctionGroup {
    const char* defaults;
    const char* others;
};
FunctionGroup function_group(const std::string& type)
{
    const std::string plain = type[0] == '*' ? type.substr(1) : type;
    if (plain == "bifurcation" || plain == "bifstewart" || plain == "biflambda")
        return {"ident", "sin"};
    if (plain == "bif=sinpi" || plain == "bif+sinpi")
        return {"sin", "ident"};
    if (plain == "popcorn" || plain == "popcornjul")
        return {"sin/tan/sin/tan", "cos/sin/cos/sin"};
    if (plain == "latoocarfian")
        return {"sin/sin/sin/sin", "cos/cos/sin/sin"};
    return {nullptr, nullptr};
}

class TypeAloneRun : public BatchRun, public ::testing::WithParamInterface<TypeCase> {
protected:
    void SetUp() override
    {
        BatchRun::SetUp();
        // A type's own defaults can make a long run (the ant's billion steps
        // take most of a minute under the sanitizers): a run counts as hung
        // only after five minutes.
        run_bound_seconds_ = 300;
        for (const char* file : {"kelvaron.frm", "kelvaron.l", "kelvaron.ifs"})
            std::filesystem::copy_file(std::string(PELGRAVE_SOURCE_DIR) + "/data/" + file, dir_ + "/" + file);
    }
    Outcome render(const std::string& args, const std::string& name)
    {
        return run("batch=yes " + args + " savename=" + name);
    }
};

} // namespace

TEST_P(TypeAloneRun, DrawsMoreThanOneColour)
{
    ASSERT_TRUE(std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0) << "python3-pil is needed";
    const TypeCase& c = GetParam();
    const std::string type = quoted("type=" + c.type) + " " + c.args;
    Outcome r = render(type, "alone.gif");
    ASSERT_EQ(r.status, 0) << r.errors;
    const FunctionGroup group = function_group(c.type);
    std::vector<std::string> names = {"alone.gif"};
    if (group.defaults != nullptr) {
        r = render(type + " function=" + group.defaults, "given.gif");
        ASSERT_EQ(r.status, 0) << r.errors;
        names.push_back("given.gif");
    }
    const std::map<std::string, Pixels> seen = pixels_of(names);
    ASSERT_EQ(seen.size(), names.size());
    EXPECT_GE(seen.at("alone.gif").colours, 2);
    if (group.defaults == nullptr)
        return;
    EXPECT_EQ(seen.at("alone.gif").digest, seen.at("given.gif").digest);

    // An entry the writer makes of an image drawn with other functions names
    // them after the type; it draws that image again, with those functions.
    r = render(type + " function=" + group.others, "others.gif");
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(run("batch=yes others.gif makepar=w.par/w").status, 0);
    const std::string entry = text_of(dir_ + "/w.par");
    const size_t at_type = entry.find(" type="), at_function = entry.find(" function=");
    ASSERT_NE(at_function, std::string::npos) << entry;
    EXPECT_LT(at_type, at_function) << entry;
    const std::string functions = entry.substr(at_function, entry.find_first_of(" \n", at_function + 1) - at_function);
    EXPECT_EQ(functions, std::string(" function=") + group.others) << entry;
    ASSERT_EQ(render("@w.par/w", "entry.gif").status, 0);
    ASSERT_EQ(run("batch=yes entry.gif makepar=again.par/w").status, 0);
    const std::string again = text_of(dir_ + "/again.par");
    const size_t at_again = again.find(functions);
    ASSERT_NE(at_again, std::string::npos) << again;
    EXPECT_TRUE(again[at_again + functions.size()] == ' ' || again[at_again + functions.size()] == '\n') << again;
    const int pixels = 64 * 48;
    EXPECT_EQ(differing_pixels("entry.gif", "others.gif"), 0) << entry;
    EXPECT_GT(differing_pixels("others.gif", "alone.gif"), pixels / 20);
}

INSTANTIATE_TEST_SUITE_P(EveryType, TypeAloneRun, ::testing::ValuesIn(every_type()),
                         [](const ::testing::TestParamInfo<TypeCase>& info) { return info.param.label; });

namespace {
class FixedPointFormulaRun : public BatchRun {
protected:
    void SetUp() override
    {
        BatchRun::SetUp();
        ASSERT_TRUE(std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0) << "python3-pil is needed";
        std::filesystem::copy_file(std::string(PELGRAVE_SOURCE_DIR) + "/data/kelvaron.frm", dir_ + "/kelvaron.frm");
    }

    // fixed.gif, drawn in floating point, holds what float.gif holds, in
    // more than 20 colours.
    void expect_fixed_draws_as_float()
    {
        const std::map<std::string, Pixels> seen = pixels_of({"fixed.gif", "float.gif"});
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_GT(seen.at("fixed.gif").colours, 20);
        EXPECT_EQ(seen.at("fixed.gif").digest, seen.at("float.gif").digest);
    }
};
} // namespace

// A fixed-point formula that names maxit runs in floating point at the
// default 150 iterations (fixed point holds values below 128 only), says so
// once, and draws what the floating-point run draws; a formula whose values
// fit stays in fixed point without a word.
TEST_F(FixedPointFormulaRun, AFormulaWhoseValuesDoNotFitRunsInFloatingPoint)
{
    const std::string checker = "batch=yes type=formula formulafile=kelvaron.frm formulaname=kelvchecker";
    Outcome r = run(checker + " savename=fixed.gif");
    ASSERT_EQ(r.status, 0) << r.errors;
    // The formula is named as its file writes it.
    const std::string said = "The formula KelvChecker has values that fixed point cannot hold; "
                             "it runs in floating point\n";
    EXPECT_EQ(r.errors, said);
    r = run(checker + " float=yes savename=float.gif");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    r = run("batch=yes type=formula formulafile=kelvaron.frm formulaname=kelvquad savename=quad.gif");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    expect_fixed_draws_as_float();
}

// KelvChecker at 100 x 100 and 100 iterations: every value it names fits,
// but scrnpix/scrnmax divides by a value whose squared size fixed point
// cannot hold, which would end every pixel's orbit at once (one colour).
// It runs in floating point, says so, and draws what float=yes draws.
TEST_F(FixedPointFormulaRun, AFormulaThatDividesByScrnmaxRunsInFloatingPoint)
{
    write_ini("[Pelgrave]\nImageWidth=100\nImageHeight=100\n");
    const std::string checker = "batch=yes type=formula formulafile=kelvaron.frm formulaname=kelvchecker maxiter=100";
    Outcome r = run(checker + " savename=fixed.gif");
    ASSERT_EQ(r.status, 0) << r.errors;
    // One line: the notice.
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    EXPECT_NE(r.errors.find("runs in floating point"), std::string::npos) << r.errors;
    r = run(checker + " float=yes savename=float.gif");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    expect_fixed_draws_as_float();
}
