// Shared pieces of the fuzz targets: a private scratch directory for the
// files an input becomes, and the headless program state the readers need.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_support {

// A directory of this process, made on first use and removed at exit.
const std::string& scratch_dir();

// Writes the bytes as the file `name` in the scratch directory; its path.
std::string write_input(const char* name, const uint8_t* data, size_t size);

// The headless display with a main window, the program's defaults, no batch
// run and quiet event polls: once per process, then only the parts an
// input changes are reset by reset_program_state.
void start_program_state();
void reset_program_state();

// True when the text holds the word in any case (for the keywords that end
// the process, which a target leaves out).
bool holds_word(const uint8_t* data, size_t size, const char* word);

// Says what failed on standard error, and at the end of the file that the
// environment variable FUZZ_FAILURE_LOG names (a forked run keeps no
// output of its workers), then ends the process as a finding.
[[noreturn]] void fail(const std::string& report);

}  // namespace fuzz_support
