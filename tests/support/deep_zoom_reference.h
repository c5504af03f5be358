// The rows of tests/data/bignum/deep_zoom.txt (written by
// tools/deep_zoom_reference.py) and Bigfloats put from their hex bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// The which-th row whose first word is first, split at blanks (a test
// failure and an empty row when there is none).
std::vector<std::string> deep_zoom_row(const std::string& first, int which = 0);
// The bytes of a hex text (lowest first) into the segment at offset at.
void put_bigfloat_hex(uint16_t at, const std::string& hex);

}  // namespace test_support
