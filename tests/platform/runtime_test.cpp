// Run-time stand-ins: the random generator, the math wrappers' error
// results, the private temporary directory.
#include "platform_fixture.h"

#include <cmath>
#include <limits>
#include <sys/stat.h>

// Checks the random generator, the math wrappers and the private temporary directory against fixed
// expected results. These are plain tests without the platform fixture, so none of its resets run
// between them. The generator's seed, the math error handler and the temporary directory are
// process-wide state, which is why the tests seed, install or remove them before relying on them.
TEST(Random, SrandOneGivesTheKnownSequence)
{
    srand(1);
    // The first value follows from the step used further down: 1 * 214013 + 2531011 = 2745024, and
    // 2745024 >> 16 = 41.
    const int want[] = {41, 18467, 6334, 26500, 19169};
    for (int w : want) EXPECT_EQ(rand(), w);
}

TEST(Random, SeedIsTheLowSixteenBitsZeroExtended)
{
    srand(0x12345);   // only 0x2345 counts
    int a = rand();
    srand(0x2345);
    EXPECT_EQ(rand(), a);
    srand(0xFFFF);
    // Sign extension of the 16-bit seed would give 0xFFFFFFFF here instead.
    EXPECT_EQ(rand_state(), 0xFFFFu);
    // The arithmetic is unsigned and wraps at 32 bits: the new state is 1142971078, its upper half
    // is 17440, and the mask leaves that unchanged.
    EXPECT_EQ(rand(), static_cast<int>(((0xFFFFu * 214013u + 2531011u) >> 16) & 0x7FFF));
    // Every result is 15 bits.
    srand(7);
    for (int i = 0; i < 1000; ++i) {
        int r = rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

namespace {
// The handler is a plain function, so the count and a copy of the last exception are kept in
// globals for the test to read.
int g_calls = 0;
MathException g_last;
int counting_handler(MathException* e)
{
    ++g_calls;
    g_last = *e;
    // Handing over to the default handler keeps its replacement results, so the table checks those
    // while the calls are counted.
    return default_math_error_handler(e);
}
}   // namespace

TEST(MathWrappers, ErrorsGiveTheHandlersReplacementResults)
{
    MathErrorHandler old = set_math_error_handler(counting_handler);
    auto run = [&](const char* what, double (*f)()) {
        // Cleared before each row, so that a row which raises no error cannot pass or fail on what
        // the row before it left.
        g_calls = 0;
        g_last = MathException{};
        double v = f();
        (void)what;
        return v;
    };
    struct Row {
        const char* what;
        double (*f)();
        double want;
        // The expected exception type; 0 means that the handler must not be called at all.
        // Underflow is such a case: exp(-1000) gives 0.0 silently, while exp(1e6) reports an
        // overflow.
        int16_t kind;
    } rows[] = {
        {"sin(inf)", [] { return rt_sin(std::numeric_limits<double>::infinity()); }, 0.0, MATH_DOMAIN},
        {"sin(nan)", [] { return rt_sin(std::numeric_limits<double>::quiet_NaN()); }, 0.0, MATH_DOMAIN},
        {"cos(-inf)", [] { return rt_cos(-std::numeric_limits<double>::infinity()); }, 1.0, MATH_DOMAIN},
        {"log(-1)", [] { return rt_log(-1.0); }, 1.0, MATH_DOMAIN},
        {"log(0)", [] { return rt_log(0.0); }, 1.0, MATH_SING},
        {"log(inf)", [] { return rt_log(std::numeric_limits<double>::infinity()); }, 1.0, MATH_DOMAIN},
        {"exp(1e6)", [] { return rt_exp(1e6); }, 1.0, MATH_OVERFLOW},
        {"exp(-1e6)", [] { return rt_exp(-1e6); }, 0.0, 0},
        {"exp(-1000)", [] { return rt_exp(-1000.0); }, 0.0, 0},
        {"sin(1e30)", [] { return rt_sin(1e30); }, 0.5, MATH_TLOSS},
        {"cos(2^63)", [] { return rt_cos(9223372036854775808.0); }, 0.5, MATH_TLOSS},
        {"tan(1e30)", [] { return rt_tan(1e30); }, 1.0, MATH_TLOSS},
        {"sqrt(-4)", [] { return rt_sqrt(-4.0); }, 1.0, MATH_DOMAIN},
        {"asin(2)", [] { return rt_asin(2.0); }, 1.0, MATH_DOMAIN},
        {"acos(-1.5)", [] { return rt_acos(-1.5); }, 1.0, MATH_DOMAIN},
        {"atan2(0,0)", [] { return rt_atan2(0.0, 0.0); }, 1.0, MATH_DOMAIN},
        {"pow(-8,0.5)", [] { return rt_pow(-8.0, 0.5); }, 1.0, MATH_DOMAIN},
        {"pow(0,-1)", [] { return rt_pow(0.0, -1.0); }, 1.0, MATH_DOMAIN},
        {"pow(10,400)", [] { return rt_pow(10.0, 400.0); }, 1.0, MATH_OVERFLOW},
        {"sinh(1000)", [] { return rt_sinh(1000.0); }, 1.0, MATH_OVERFLOW},
        {"cosh(-1000)", [] { return rt_cosh(-1000.0); }, 1.0, MATH_OVERFLOW},
        {"log10(-2)", [] { return rt_log10(-2.0); }, 1.0, MATH_DOMAIN},
        {"fmod(1,0)", [] { return rt_fmod(1.0, 0.0); }, 1.0, MATH_DOMAIN},
        {"sinl(inf)", [] { return static_cast<double>(rt_sinl(std::numeric_limits<long double>::infinity())); }, 0.0, MATH_DOMAIN},
        {"expl(1e6)", [] { return static_cast<double>(rt_expl(1e6L)); }, 1.0, MATH_OVERFLOW},
        {"sin(0.5)", [] { return rt_sin(0.5); }, std::sin(0.5), 0},
        {"pow(-8,1/3 as 3)", [] { return rt_pow(-2.0, 3.0); }, -8.0, 0},
        {"log(e)", [] { return rt_log(std::exp(1.0)); }, 1.0, 0},
    };
    for (const Row& r : rows) {
        double v = run(r.what, r.f);
        EXPECT_FALSE(std::isnan(v)) << r.what;
        EXPECT_FALSE(std::isinf(v)) << r.what;
        // An exact comparison, also for the rows without an error: sin(0.5) must equal the
        // library's value to the last bit.
        EXPECT_EQ(v, r.want) << r.what;
        EXPECT_EQ(g_calls, r.kind ? 1 : 0) << r.what;
        if (r.kind) {
            EXPECT_EQ(g_last.type, r.kind) << r.what;
        }
    }
    set_math_error_handler(old);
}

TEST(MathWrappers, AnInstalledHandlerDecidesTheResult)
{
    // The handler writes its own result into retval and returns nonzero; the wrapper must then
    // return 42.0, for a domain error as well as for an overflow.
    MathErrorHandler old = set_math_error_handler([](MathException* e) {
        e->retval = 42.0;
        return 1;
    });
    EXPECT_EQ(rt_log(-1.0), 42.0);
    EXPECT_EQ(rt_exp(5000.0), 42.0);
    // Null brings back the default handler, so log(-1) gives 1.0 again.
    set_math_error_handler(nullptr);
    EXPECT_EQ(rt_log(-1.0), 1.0);
    (void)old;
}

TEST(TempDir, PrivateDirectoryUnderTheGivenParent)
{
    char templ[] = "/tmp/pelgrave-parent-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    std::string parent = templ;
    // The directory is remembered once made. One left from earlier in the process would be
    // returned again and the given parent ignored, so it is removed first.
    remove_private_temp_dir();
    std::string d = private_temp_dir(parent.c_str());
    ASSERT_FALSE(d.empty());
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(d.rfind(parent + "/pelgrave-", 0), 0u);
    EXPECT_EQ(private_temp_dir(), d);   // the same one later
    // A file is left inside on purpose: the removal has to delete the contents too, as a directory
    // that is not empty cannot simply be unlinked.
    std::string f = d + "/handle.001";
    FILE* fp = std::fopen(f.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fclose(fp);
    remove_private_temp_dir();
    struct stat st;
    EXPECT_NE(::stat(d.c_str(), &st), 0);
    // Without a usable parent: TMPDIR, else /tmp.
    std::string again = private_temp_dir("/no/such/dir");
    const char* tmpdir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string base = tmpdir && *tmpdir ? tmpdir : "/tmp";
    EXPECT_EQ(again.rfind(base, 0), 0u);
    remove_private_temp_dir();
    ::rmdir(parent.c_str());
}

TEST(TempDir, RemovedAtExit)
{
    char templ[] = "/tmp/pelgrave-exit-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    std::string parent = templ;
    std::string marker = parent + "/made";
    // The statement runs in a child process, because it ends in exit(). Variables set there are
    // lost to this process, so the child writes the directory's name to a marker file, which lies
    // in the parent directory and outlives the clean-up.
    EXPECT_EXIT(
        {
            remove_private_temp_dir();
            std::string d = private_temp_dir(parent.c_str());
            FILE* f = std::fopen(marker.c_str(), "w");
            std::fputs(d.c_str(), f);
            std::fclose(f);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::string made;
    {
        FILE* f = std::fopen(marker.c_str(), "r");
        ASSERT_NE(f, nullptr);
        char buf[512] = {};
        ASSERT_NE(std::fgets(buf, sizeof(buf), f), nullptr);
        std::fclose(f);
        made = buf;
    }
    struct stat st;
    // Needed beside the stat check: with an empty name stat would fail too, and the test would
    // pass without having looked at the directory.
    EXPECT_FALSE(made.empty());
    EXPECT_NE(::stat(made.c_str(), &st), 0);
    std::remove(marker.c_str());
    ::rmdir(parent.c_str());
}
