// The text of a file of the source tree, by its path below the tree's top
// ("" when it cannot be read).
#pragma once
#include <fstream>
#include <sstream>
#include <string>

inline std::string read_source_file(const std::string& relative)
{
    std::ifstream in(std::string(PELGRAVE_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
