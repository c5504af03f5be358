// Hostile formula files: every truncation of the shipped entries and
// seeded random bytes load or are refused without harm, in three arithmetics.
#include <random>

#include "frm_fixture.h"

namespace {
using namespace frm_test;

class Hostile : public FrmTest {
protected:
    // Loads entry "t" of the text in every arithmetic and runs a few steps
    // when it loads.
    void try_all(const std::string& text)
    {
        use_file(text);
        for (int16_t mode : {ARITH_DOUBLE, ARITH_MEFLOAT, ARITH_FIXED}) {
            arith_mode = mode;
            if (load("t") == 0) {
                // An orbit step either goes on (0) or ends the orbit (1).
                EXPECT_LE(uint16_t(run(3, 1, 1)), 1u) << text;
                if (mode == ARITH_DOUBLE) {
                    debugflag = 0;
                    if (formula_setup_float() == 1) {
                        EXPECT_LE(uint16_t(run(3, 2, 1)), 1u) << text;
                    }
                }
            }
        }
    }
};

TEST_F(Hostile, TruncatedEntries)
{
    const std::string frm = read_file(std::string(PELGRAVE_SOURCE_DIR) + "/data/kelvaron.frm");
    ASSERT_FALSE(frm.empty());
    // Each entry of the file, renamed "t", cut at every 7th byte.
    size_t at = 0;
    int entries = 0;
    while ((at = frm.find("\nKelv", at)) != std::string::npos) {
        const size_t name_end = frm.find_first_of(" {(", at + 1);
        const size_t end = frm.find("\n}", at);
        ASSERT_NE(end, std::string::npos);
        const std::string entry = "t" + frm.substr(name_end, end + 2 - name_end) + "\n";
        for (size_t cut = 0; cut <= entry.size(); cut += 7) try_all(entry.substr(0, cut));
        try_all(entry);
        ++entries;
        at = end;
    }
    EXPECT_GE(entries, 10);
}

TEST_F(Hostile, RandomBytes)
{
    std::mt19937 g(99);
    const std::string alphabet = "z=+-*/^|(),:;<>!&.e0123456789 \n\t\\{}pixelsncoqrt_fn1[]\x1a\x7f\xff";
    for (int k = 0; k < 300; ++k) {
        std::string body;
        const int n = static_cast<int>(g() % 120);
        for (int i = 0; i < n; ++i)
            body += (k % 3 == 0) ? static_cast<char>(g() % 256) : alphabet[g() % alphabet.size()];
        try_all("t {" + body + "\n}\n");
    }
}
}  // namespace
