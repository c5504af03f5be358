/*
 * Finds reference rows in a text file by their first field, and stores hex digits as bytes in
 * bignum memory.
 */
#include "support/deep_zoom_reference.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "formulas/bignum/bignum.h"

namespace test_support {

std::vector<std::string> deep_zoom_row(const std::string& first, int which)
{
    std::ifstream in(std::string(PELGRAVE_TEST_DATA) + "/bignum/deep_zoom.txt");
    EXPECT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> row;
        std::string f;
        while (fields >> f)
            row.push_back(f);
        // Only a matching row lowers the zero-based count: with which = 1 the second match is
        // returned.
        if (!row.empty() && row[0] == first && which-- == 0)
            return row;
    }
    // Does not stop the test, so the caller goes on with an empty row.
    ADD_FAILURE() << "no reference row " << first;
    return {};
}

void put_bigfloat_hex(uint16_t at, const std::string& hex)
{
    // Bytes keep the string's order: "0a1b" puts 0x0a at at, 0x1b at at + 1; an odd last digit is
    // dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        *bignum_bytes(uint32_t(at) + uint32_t(i / 2), 1) = uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16));
}

}  // namespace test_support
