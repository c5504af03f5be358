// What a keyword does to the pictures and files of a run, as the keyword
// reference says it ("Tried: ..." under the keyword), checked by running the
// built program in batch as a user would: each claim draws the images its
// sentence names in a scratch directory of its own and compares what the
// program saved (the GIF's pixels and colours, the Targa file's, the
// entries written).  A claim that does not hold is an error of the tool, as
// a claim about values is.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace reference_docs {

// The pixels of a saved picture: a GIF's first image (its colour indexes and
// their colours) or an uncompressed 24-bit Targa file (colours only).
struct Picture {
    bool read = false;
    int width = 0, height = 0;
    std::vector<uint8_t> indexes;                 // a GIF's, row by row
    std::vector<std::array<uint8_t, 3>> colours;  // red, green, blue, row by row
};

Picture read_gif_picture(const std::string& path);
Picture read_targa_picture(const std::string& path);

// The pixels whose colours differ; -1 when either picture was not read or
// their sizes differ.
int pixels_differing(const Picture& a, const Picture& b);

// A scratch directory with its own kvsetup.ini (an image of the size
// given), XDG_CONFIG_HOME and HOME, in which `program` runs in batch.  It
// records every argument it runs and every file it writes, which the
// sentence of a claim must name.  The directory goes with it.
class ProgramRun {
public:
    ProgramRun(const std::string& program, int width, int height);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Runs "batch=yes ARGUMENTS" (blanks separate them) in the directory or
    // in its sub-directory `where`: the exit status, -1 when it did not end
    // by itself (or could not start).
    int batch(const std::string& arguments, const std::string& where = "");
    // Standard error of the last run.
    const std::string& errors() const { return errors_; }

    // A file of the directory (its sub-directories made).
    void write(const std::string& name, const std::string& text);
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    bool exists(const std::string& name) const;
    std::string text_of(const std::string& name) const;

    // The arguments run and the names of the files written.
    const std::string& record() const { return record_; }

    // A name for the next picture drawn ("p1", "p2", ...).
    std::string fresh_name() { return "p" + std::to_string(++pictures_); }

private:
    std::string program_, dir_, errors_, record_;
    int pictures_ = 0;
};

struct EffectClaim {
    const char* keyword;
    const char* said;   // the reference's sentence: what is run, in backquotes, and what it does
    int width, height;  // the size of the images drawn
    // "" when the claim holds, else what the runs showed.
    std::string (*check)(ProgramRun& run);
};

const std::vector<EffectClaim>& effect_claims();

// Runs one claim with `program`: "" when it holds, else what was seen; a
// text in backquotes of its sentence that no run or file named is a
// problem too.
std::string check_effect_claim(const EffectClaim& claim, const std::string& program);

// Every claim, at once (each in its own directory): the problems, each
// "keyword: the effect ... does not hold: ...".
std::vector<std::string> check_effect_claims(const std::string& program);

// The built program pelgrave: beside this program or in the directory above
// it (the build tree keeps the tool in tools/); "" when neither holds it.
std::string built_program();

} // namespace reference_docs
