// Shared helpers of the arbitrary-precision tests: a fixture that keeps the
// settings the layout reads and changes, hex byte strings in and out of the
// segment, the reference tables of tools/bignum_reference.py, and the
// distance between two Bigfloats in units of the lowest mantissa byte.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "state/engine_state.h"
#include "files/keyword_rows_view.h"
#include "state/keyword_state.h"
#include "formulas/bignum/bignum.h"
#include "state/iteration_state.h"
#include "formulas/type_table.h"
#include "platform/headless.h"
#include "services/machine.h"

namespace bignum_test {

inline std::vector<uint8_t> from_hex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string to_hex(const uint8_t* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

inline void put(BigOffset at, const std::string& hex)
{
    const std::vector<uint8_t> b = from_hex(hex);
    std::memcpy(bignum_bytes(at, uint32_t(b.size())), b.data(), b.size());
}

inline std::string get(BigOffset at, int length) { return to_hex(bignum_bytes(at, uint32_t(length)), size_t(length)); }

// The bytes of a Bigfloat (mantissa and exponent) at the current bflength.
inline std::string get_bf(BigOffset at) { return get(at, bflength + 2); }

std::vector<std::string> split(const std::string& s, char c);

// The data rows of a table in tests/data/bignum/, split at blanks.
std::vector<std::vector<std::string>> read_table(const std::string& name);

// |a - b| for two Bigfloats of the current bflength, in units of the lowest
// mantissa byte at b's exponent; a huge number when they are further apart
// than one power of 256.
unsigned __int128 units_apart(BigOffset a, BigOffset b);
// A decimal count of units, up to 2^128 - 1.
inline unsigned __int128 parse_units(const std::string& text)
{
    unsigned __int128 v = 0;
    for (char c : text)
        v = v * 10 + unsigned(c - '0');
    return v;
}

// Keeps every setting the layout reads or sets, and the machine, and puts
// them back; clears the message log.
class BignumTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Lays out a Bigfloat segment (the *manzpower type, intlength 4) for
    // `digits` decimals, with pi loaded.
    void bigfloat_layout(int16_t digits);
    // Bigfloats of the current length on the work stack.
    BigOffset fresh();
    std::vector<std::string> boxes() const;

private:
    int16_t cpu_, type_, test_, digits_, float_math_;
    int32_t bailout_;
};

}  // namespace bignum_test
