// The tokenizer on the edge cases of the token rules.
#include "frm_fixture.h"

namespace {
using namespace frm_test;

class Tokenizer : public FrmTest {
protected:
    // "text|type,id" for each token of the body up to the end token or an
    // error token.
    std::string tokens(const std::string& body)
    {
        write_file(path("tok.txt"), body);
        FILE* s = std::fopen(path("tok.txt").c_str(), "rb");
        // The reader keeps state outside the stream, so it is reset for each body; otherwise a
        // case could depend on the one before it.
        reset_formula_reader();
        std::string out;
        FormulaToken t;
        // The guard ends the loop after 100 tokens should the reader never report an end.
        for (int guard = 0; guard < 100; ++guard) {
            const int16_t good = get_formula_token(s, &t);
            if (!out.empty()) out += " ";
            out += std::string(t.token_str) + "|" + std::to_string(t.token_type) + "," + std::to_string(t.token_id);
            // The result is zero for the closing "}" as well as for an error, so the test comes
            // after the append and the last token is still listed.
            if (!good) break;
        }
        std::fclose(s);
        return out;
    }
};

TEST_F(Tokenizer, EdgeCases)
{
    const std::string n32(32, 'a'), n33(33, 'a'), d33(33, '1');
    // Blanks vanish before tokens are cut, which explains several rows: "a b" is the one name ab,
    // "if z" the name ifz, and in "1.e5 .5e-3" the second number runs into the first, whose second
    // point is refused as type 0, code 10.
    struct Case {
        // In the expected text the first bar after a token is the separator, so "|||10,9" is the
        // token "||" and "||10,8" the token "|". A pair in parentheses is one constant, of type 6,
        // or of type 5 when its imaginary part is 0, as in (3,0); (z,1) stays separate tokens
        // because z is no number.
        std::string body, tokens;
    } cases[] = {
        {"Z = SIN(Z)}", "z|4,3 =|10,2 sin|7,0 (|1,1 z|4,3 )|1,-1 }|11,0"},
        {"a b}", "ab|3,0 }|11,0"},
        {"1 2}", "12|5,0 }|11,0"},
        {"sin (z)}", "sin|7,0 (|1,1 z|4,3 )|1,-1 }|11,0"},
        {"z = z + \\ ; joined\n 1\n}", "z|4,3 =|10,2 z|4,3 +|10,12 1|5,0 }|11,0"},
        {"z,\n\n:z}", "z|4,3 :|10,11 z|4,3 }|11,0"},
        {"z\n}", "z|4,3 }|11,0"},
        {"(1.5,-2)}", "(1.5,-2)|6,0 }|11,0"},
        {"(3,0)}", "(3,0)|5,0 }|11,0"},
        {"(z,1)}", "(|1,1 z|4,3 ,|10,0 1|5,0 )|1,-1 }|11,0"},
        {"(-1, -2.5e1)}", "(-1,-2.5e1)|6,0 }|11,0"},
        {n32 + "}", n32 + "|3,0 }|11,0"},
        {n33 + "}", n33 + "|0,4"},
        {d33 + "}", d33 + "|0,4"},
        {std::string(200, 'b') + "}", std::string(79, 'b') + "|0,4"},   // the text holds 79 of a long name
        {std::string(200, '7') + "}", std::string(33, '7') + "|0,4"},   // and 33 of a long number
        {"1.e5 .5e-3}", "1.e5.|0,10"},
        {"1.e5,.5e-3}", "1.e5|5,0 ,|10,0 .5e-3|5,0 }|11,0"},
        {"1.2.3}", "1.2.|0,10"},
        {"1ee2}", "1ee|0,10"},
        {"1e)}", "1e)|0,10"},
        {"1e 5}", "1e5|5,0 }|11,0"},
        {"endif}", "endif|0,7"},
        {"endif\n}", "endif|9,4 }|11,0"},
        {"else(z)}", "else|0,7"},
        {"sin}", "sin|0,5"},
        {"if z}", "ifz|3,0 }|11,0"},
        {"if,}", "if|0,6"},
        {"foo(z)}", "foo|0,8"},
        {"lastsqr,pixel,p1,ismand,p5,whitesq}",
         "lastsqr|3,0 ,|10,0 pixel|4,0 ,|10,0 p1|2,1 ,|10,0 ismand|2,13 ,|10,0 p5|2,18 ,|10,0 whitesq|4,9 }|11,0"},
        {"fn3(z) cotanh(z)}", "fn3|8,13 (|1,1 z|4,3 )|1,-1 cotanh|7,19 (|1,1 z|4,3 )|1,-1 }|11,0"},
        {"a<=b>c==d!=e||f&&g|h}",
         "a|3,0 <=|10,5 b|3,0 >|10,6 c|3,0 ==|10,3 d|3,0 !=|10,1 e|4,6 |||10,9 f|3,0 &&|10,10 g|3,0 ||10,8 h|3,0 }|11,0"},
        {"a!b}", "a|3,0 !|0,9"},
        {"a&b}", "a|3,0 &|0,9"},
        {"a # b}", "a|3,0 #|0,2"},
        {"a.b}", "a.|0,3"},
        {"z", "z|0,1"},
        {"z ; comment to the end", "z|0,1"},
        {"x\x1a", "x|0,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(tokens(c.body), c.tokens);
    }
}

TEST_F(Tokenizer, DumpsTokensAndUseFlagsWithDebugflag96)
{
    use_file("u {\n z = fn3(p1) + ismand*p5 + (1,2)\n}\n");
    std::snprintf(formulaname, sizeof formulaname, "u");
    char cwd[512];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The dumps go to the current directory, so the test moves into its own one and returns before
    // the checks that follow, which may fail without leaving the process there.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    debugflag = 96;
    EXPECT_EQ(dump_formula_tokens("u"), 1);
    const std::string dump = read_file(path("frmtokens.txt"));
    const std::string consts = read_file(path("frmconst.txt"));
    ASSERT_EQ(chdir(cwd), 0);
    // This is the highest fn number used, not a count: fn3 alone gives 3.
    EXPECT_EQ(formula_max_fn, 3);
    EXPECT_EQ(formula_uses_p1, 1);
    EXPECT_EQ(formula_uses_p2, 0);
    EXPECT_EQ(formula_uses_p5, 1);
    EXPECT_EQ(uses_ismand, 1);
    EXPECT_EQ(dump.substr(0, 2), "u\n");
    // The constant (1,2) is dumped as a single token, with a line for each of its two parts; the
    // p1 block checked below has no value lines and ends right after its id.
    EXPECT_NE(dump.find("(1,2)\ntoken_type is 6\ntoken_id is 0\nReal value is 1.000000\nImag value is 2.000000\n\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("p1\ntoken_type is 2\ntoken_id is 1\n\n"), std::string::npos);
    EXPECT_NE(consts.find("Exiting with type set to 6\n"), std::string::npos) << consts;
    // The other "(" in the formula opens the argument p1 and begins no constant, so it leaves as a
    // plain parenthesis.
    EXPECT_NE(consts.find("Exiting with ID set to OPEN_PARENS\n"), std::string::npos) << consts;
}
}  // namespace
