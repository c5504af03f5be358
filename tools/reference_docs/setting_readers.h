// The settings of the keywords as the program holds them, read back as the
// keyword's own value (so that keyword=<reading> gives the same setting) or,
// where no value of the keyword gives the setting (a view window that is
// off, a seed from the clock), as a short description made from the state.
// The keyword reference prints each keyword's reading at start-up as its
// default and checks it against what the keyword does.
#pragma once
#include <string>
#include <vector>

namespace reference_docs {

struct SettingReading {
    std::string text;
    bool value = true;   // text is a value of the keyword; else a description
};

using SettingReader = SettingReading (*)();

// The reader of a keyword (or of one of the extra settings named below);
// null when the keyword keeps no setting of its own.
SettingReader find_setting_reader(const std::string& name);

// The names of every reader, keywords first.
const std::vector<std::string>& setting_reader_names();

// Each reader's reading in the program's state at start-up: read once, on
// the first call (later calls give the first readings), so that the first
// call must come before any keyword runs.
const std::vector<std::pair<std::string, SettingReading>>& start_up_readings();

// The shortest decimal text that reads back as the same double.
std::string real_text(long double v);

} // namespace reference_docs
