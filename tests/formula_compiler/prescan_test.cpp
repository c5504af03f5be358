// The syntax prescan: every code it raises, with the line and the caret
// column it shows, and the full text of the error display.
#include <sstream>

#include "frm_fixture.h"

namespace {
using namespace frm_test;

struct Shown {
    int code, line, caret;
    bool operator==(const Shown& o) const { return code == o.code && line == o.line && caret == o.caret; }
};
std::ostream& operator<<(std::ostream& os, const Shown& s)
{
    return os << "{" << s.code << "," << s.line << "," << s.caret << "}";
}

class Prescan : public FrmTest {
protected:
    // Each "Error(code) at line n" with the caret column of its caret line.
    std::vector<Shown> errors_of(const std::string& body)
    {
        EXPECT_NE(load_body(body), 0);
        std::vector<Shown> out;
        std::istringstream in(shown);
        std::string line;
        while (std::getline(in, line)) {
            int code, at;
            if (std::sscanf(line.c_str(), "Error(%d) at line %d", &code, &at) == 2) {
                std::string statement, carets;
                std::getline(in, statement);
                std::getline(in, carets);
                out.push_back({code, at, static_cast<int>(carets.find('^')) - 2});
            }
        }
        return out;
    }
};

std::string jumps(int n)
{
    std::string s;
    for (int i = 0; i < n / 2; ++i) s += "if(1)\nendif\n";
    return s + "z";
}

TEST_F(Prescan, CodesLinesAndCarets)
{
    const std::string paren33 = std::string(33, '(') + "z" + std::string(33, ')');
    struct Case {
        std::string body;
        std::vector<Shown> errors;
    } cases[] = {
        {"z = z +", {{0, 2, 4}}},
        {"z = z +, y = 1", {{0, 2, 4}}},
        {"(z + 1", {{3, 2, 4}}},
        {"z + 1)", {{2, 2, 3}}},
        {"(z)(1)", {{1, 2, 3}}},
        {"a!b", {{4, 2, 1}}},
        {"foo(z)", {{5, 2, 0}}},
        {"x = 1\n" + paren33, {{29, 3, 32}}},
        {"z^-2", {{32, 2, 2}}},
        {"(z)if(z)\nendif", {{14, 2, 3}, {18, 3, 0}}},   // the refused if opens nothing
        {"if(1)\nz=1\nelse(z)\nendif", {{15, 4, 0}}},
        {"if,z", {{16, 2, 0}}},
        {"if(1)\nelse\nelseif(1)\nendif", {{17, 4, 0}}},
        {"if(1)\nelse\nelse\nendif", {{17, 4, 0}}},
        {"endif", {{18, 2, 0}}},
        {"else\nz", {{19, 2, 0}}},
        {"if(1)\nz:\nz", {{20, 3, 1}}},
        {"if(1)\nz", {{21, 3, 1}}},
        {"=z", {{25, 2, 0}}},
        {"z + 1 = 3", {{25, 2, 3}}},
        {"a.b = 1", {{26, 2, 0}}},
        {"z = 1.2.3", {{27, 2, 2}}},
        {"z = 1 # 2", {{28, 2, 3}}},
        {"z = |z", {{30, 2, 4}}},
        {"(|z)|", {{30, 2, 3}}},
        {"sin = 1", {{31, 2, 0}}},
        {"z = " + std::string(33, 'q'), {{33, 2, 2}}},
        {"z = 1:z = 2:z", {{34, 2, 3}}},
        {jumps(200), {{23, 202, 1}}},
        // Four bad statements: the first three are recorded.
        {"a+\nb+\nc+\nd+", {{0, 2, 2}, {0, 3, 2}, {0, 4, 2}}},
        // Two errors in one statement: only the first.
        {"(z)(1)(2)", {{1, 2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 60));
        EXPECT_EQ(errors_of(c.body), c.errors) << shown;
    }
}

TEST_F(Prescan, AcceptedForms)
{
    for (const std::string& body : {std::string("z^(-2)"), std::string("if(z)\nz=1\nendif\nz"), jumps(198) + "\nz",
                                   std::string("\n, ,\nz = 1"), std::string("a = b = c"), std::string("(z) + (1,2)")}) {
        SCOPED_TRACE(body.substr(0, 40));
        EXPECT_EQ(load_body(body), 0) << shown;
    }
    // 199 jumps: one elseif (two) and 197 more.
    std::string s = "if(1)\nelseif(1)\nendif\n";
    for (int i = 0; i < 96; ++i) s += "if(1)\nendif\n";
    s += "if(1)\nelse\nendif\nz";
    EXPECT_EQ(load_body(s), 0) << shown;
}

TEST_F(Prescan, EndOfFileInTheBodyShowsOnlyCode9)
{
    write_file(path("eof.frm"), "t {\n z = z +\n y = (");
    FILE* f = std::fopen(path("eof.frm").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 3, SEEK_SET);
    testing::internal::CaptureStderr();
    EXPECT_EQ(prescan_formula(f), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unexpected EOF!\n");
    EXPECT_EQ(std::ftell(f), 3);
    std::fclose(f);
}

TEST_F(Prescan, FullTexts)
{
    // A long statement is fitted into 74 columns: tokens before the error
    // are dropped until the caret line fits, and the line is cut at 74.
    std::string abc;
    for (int i = 0; i < 30; ++i) abc += "abc+";
    EXPECT_NE(load_body("z = " + abc + ")"), 0);
    std::string tail;
    for (int i = 0; i < 17; ++i) tail += "+abc";
    tail += "+";
    EXPECT_EQ(shown, "\nError(2) at line 2:  ')' needs a matching '('\n  " + tail + ")\n" + std::string(71, ' ') +
                         "^\n\n");
    EXPECT_NE(load_body("z = 1) + " + abc + "1"), 0);
    EXPECT_EQ(shown, "\nError(2) at line 2:  ')' needs a matching '('\n  " + ("z=1)+" + abc).substr(0, 74) + "\n" +
                         std::string(5, ' ') + "^\n\n");
    // A name too long: 33 carets.
    EXPECT_NE(load_body("z = 1\nzz = " + std::string(40, 'w') + " + 1"), 0);
    EXPECT_EQ(shown, "\nError(33) at line 3:  Variable or constant exceeds 32 character limit\n"
                     "  zz=" + std::string(40, 'w') + "+1\n"
                     "     " + std::string(33, '^') + "\n\n");
    // A "}" inside a comment above the error does not end the line count.
    EXPECT_NE(load_body("; a comment with } in it\nz = 1\nz = z +"), 0);
    EXPECT_EQ(shown, "\nError(0) at line 4:  Should be an Argument\n  z=z+\n      ^\n\n");
}
}  // namespace
