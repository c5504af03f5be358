// Reading records back: crafted records of older versions and their
// fix-ups, block lengths and bad indexes from hostile files, truncations,
// and the save names and replacement of existing files.
#include "formulas/bignum/bignum.h"
#include "tests/files/gif_test_support.h"

#include <sys/stat.h>

#include <cmath>

#include "files/keyword_frame.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_orbit.h"
#include "files/keyword_rows_view.h"
#include "state/formula_state.h"
#include "files/keyword_rows_files.h"
#include "formulas/fn_slots.h"
#include "formulas/fn_table.h"
#include "platform/headless.h"

using namespace gif_test;

namespace {

// `number` becomes the last two digits of the block's identifier, so it must lie in 0..99. The
// payload may have any length, since craft() cuts it into sub-blocks.
struct Block {
    int number;
    std::vector<uint8_t> payload;
};

// A 4 x 10 two-colour GIF89a with the blocks (block 001 = the record, last)
// and +204 set to their total.
std::vector<uint8_t> craft(uint8_t* record, std::vector<Block> blocks, int16_t height = 10)
{
    // The height is written as one byte, so it must stay below 256. Flag byte 0x80 announces a
    // table of two colours, the black and white entries that follow.
    std::vector<uint8_t> f = {'G', 'I', 'F', '8', '9', 'a', 4, 0, uint8_t(height), 0, 0x80, 0, 0,
                              0,   0,   0,   255, 255, 255};
    f.insert(f.end(), {',', 0, 0, 0, 0, 4, 0, uint8_t(height), 0, 0, 2, 2, 0x4C, 0x01, 0});
    // The record joins the list before its total is known, because its own block counts in the
    // total. Its length is fixed, so the sum below is already right.
    blocks.push_back(Block{1, std::vector<uint8_t>(record, record + STORED_INFO_BYTES)});
    uint32_t total = 0;
    for (const Block& b : blocks)
        total += application_block_bytes(uint32_t(b.payload.size()));
    // The total is written into the caller's buffer, so a record changes by being crafted. Tests
    // call base_record() again before they build another one.
    ByteWriter w{record, STORED_INFO_BYTES};
    w.u32(info_at::block_total, total);
    // The copy made above still has the old total; without this second copy the file would carry a
    // record that disagrees with its blocks.
    blocks.back().payload.assign(record, record + STORED_INFO_BYTES);
    for (const Block& b : blocks) {
        f.insert(f.end(), {0x21, 0xFF, 11, 'k', 'e', 'l', 'v', 'a', 'r', 'o', 'n', '0', uint8_t('0' + b.number / 10),
                           uint8_t('0' + b.number % 10)});
        // A sub-block holds at most 255 bytes, as its length is one byte. A payload of 600 goes
        // out as 255, 255 and 90; an empty one has no sub-blocks, just the terminator below.
        for (size_t at = 0; at < b.payload.size(); at += 255) {
            size_t n = std::min<size_t>(255, b.payload.size() - at);
            f.push_back(uint8_t(n));
            f.insert(f.end(), b.payload.begin() + long(at), b.payload.begin() + long(at + n));
        }
        f.push_back(0);
    }
    f.push_back(';');
    return f;
}

// Fills a whole record with plain legal values, so that a test has to write just the fields it is
// about. Everything not set here is zero, including the 3D switch, and nothing of an earlier
// record survives.
void base_record(uint8_t* rec, int16_t version, int16_t type)
{
    std::memset(rec, 0, STORED_INFO_BYTES);
    ByteWriter w{rec, STORED_INFO_BYTES};
    w.text(0, "Fractal", 8);
    w.s16(info_at::maxiter16, 200);
    w.s16(info_at::type, type);
    w.f64(info_at::xmin, -2);
    w.f64(info_at::xmax, 2);
    w.f64(info_at::ymin, -1.5);
    w.f64(info_at::ymax, 1.5);
    // The third corner equals the minimum corner, which makes the view an upright rectangle. A
    // test that moves xmin or ymin has to move this corner too, or it gets a skewed view.
    w.f64(info_at::x3rd, -2);
    w.f64(info_at::y3rd, -1.5);
    w.s16(info_at::width, 4);
    w.s16(info_at::height, 10);
    w.s16(info_at::colors, 2);
    w.s16(info_at::version, version);
    w.s16(info_at::symmetry, 999);
    w.u8(info_at::drawing_mode, 'g');
    w.s16(info_at::release, 2004);
    w.s32(info_at::maxiter, 200);
    w.s32(info_at::orbitinterval, 1);
}

std::vector<std::string> box_texts()
{
    std::vector<std::string> out;
    for (const headless::Event& e : headless::events_of(headless::EventKind::Box))
        out.push_back(e.text);
    return out;
}

class GifLoadTest : public GifTest {
protected:
    // Goes through restore_name, as the loader takes its file from there, and returns the loader's
    // result: 0 when the settings were read, -1 in the failing cases below.
    int16_t load(const char* name)
    {
        std::snprintf(restore_name, sizeof restore_name, "%s", name);
        return load_image_parameters();
    }
};

} // namespace

TEST_F(GifLoadTest, CraftedOlderRecords)
{
    uint8_t rec[STORED_INFO_BYTES];
    // Version 3, old type 30: *mandel with the distance estimator (height - 1) x 2.
    base_record(rec, 3, 30);
    write_file(path("v3.gif"), craft(rec, {}));
    ASSERT_EQ(load("v3.gif"), 0);
    EXPECT_STREQ(fractalspecific[fractal_type].name, "*mandel");
    EXPECT_EQ(distest, (10 - 1) * 2);

    // Version 5 with release 0 reads as release 1410.
    base_record(rec, 5, 0);
    // base_record() has put 2004 here, so the release must be cleared after it and before craft()
    // copies the record.
    ByteWriter(rec, STORED_INFO_BYTES).s16(info_at::release, 0);
    write_file(path("v5.gif"), craft(rec, {}));
    ASSERT_EQ(load("v5.gif"), 0);
    EXPECT_EQ(release, 1410);

    // A 40-byte entry-name block of an older release gives the flags 1, 1, 1, 0, 1, 0, 0.
    base_record(rec, 9, type_index("formula"));
    // The 40 bytes hold the name and its zero padding and leave no room for flags, so the loader
    // has to supply the seven flags itself.
    std::vector<uint8_t> name(40, 0);
    std::memcpy(name.data(), "Mandel3", 7);
    write_file(path("frm.gif"), craft(rec, {{3, name}}));
    ASSERT_EQ(load("frm.gif"), 0);
    EXPECT_STREQ(formulaname, "Mandel3");
    EXPECT_EQ((std::vector<int>{formula_uses_p1, formula_uses_p2, formula_uses_p3, uses_ismand, ismand,
                                formula_uses_p4, formula_uses_p5}),
              (std::vector<int>{1, 1, 1, 0, 1, 0, 0}));

    // Evolver grids: half done resumes (2), complete loads as complete (4).
    for (int16_t done : {int16_t(4), int16_t(9)}) {
        // The grid is 3 x 3, so 9 images done means complete and 4 means partly done. The record's
        // own status of 3 is expected in neither case, which shows that the evolver block decides
        // it.
        base_record(rec, 17, 0);
        ByteWriter(rec, STORED_INFO_BYTES).s16(info_at::calc_status, 3);
        std::vector<uint8_t> evo(EVOLVER_BLOCK_BYTES, 0);
        ByteWriter e{evo.data(), evo.size()};
        e.u16(0, 1);
        e.s16(2, 3);
        // A range of 2.0 over a grid of 3 has 2 steps between its images, which agrees with the
        // step_x of 1.0 expected below.
        e.f64(14, 2.0);
        e.s16(50, 1);
        e.s16(52, 2);
        e.s16(104, done);
        write_file(path("evo.gif"), craft(rec, {{6, evo}}));
        ASSERT_EQ(load("evo.gif"), 0);
        EXPECT_EQ(calc_status, done == 9 ? 4 : 2);
        EXPECT_EQ(evolver_state.grid_size, 3);
        EXPECT_EQ(evolver_state.step_x, 1.0);
        // The half-done grid is loaded first and leaves a handle behind, so the complete one also
        // shows that an old handle does not stay.
        EXPECT_EQ(saved_evolver_info_handle != 0, done == 4);
    }
}

// The types whose functions the fix-ups would set keep the functions of a
// current record; a record of a release before their functions existed
// takes the old ones.
TEST_F(GifLoadTest, TheFunctionsOfARecordStandForTheFunctionGroups)
{
    // Each row loads the same four functions and states what must be left of them. In the last row
    // the release is 1700 instead of 2004, and there just fn1 changes, from cos to ident.
    const struct {
        const char* type;
        int16_t release;
        const char* functions;   // fn1..fn4 after the load
    } cases[] = {
        {"bifurcation", 2004, "cos/tan/exp/log"},  {"*bif=sinpi", 2004, "cos/tan/exp/log"},
        {"bifstewart", 2004, "cos/tan/exp/log"},   {"popcorn", 2004, "cos/tan/exp/log"},
        {"latoocarfian", 2004, "cos/tan/exp/log"}, {"bifurcation", 1700, "ident/tan/exp/log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.release));
        uint8_t rec[STORED_INFO_BYTES];
        base_record(rec, 17, type_index(c.type));
        ByteWriter w{rec, STORED_INFO_BYTES};
        w.s16(info_at::release, c.release);
        // These are indexes into trig_fn_table. All four differ, so a function that lands in the
        // wrong slot changes the joined names.
        const uint8_t fns[4] = {9, 10, 4, 5};   // cos, tan, exp, log
        for (int k = 0; k < 4; ++k)
            w.u8(info_at::fn_index + size_t(k), fns[k]);
        write_file(path("fn.gif"), craft(rec, {}));
        // Cleared for each row, so that no row starts with a mark left by the load before it.
        function_given = 0;
        ASSERT_EQ(load("fn.gif"), 0);
        std::string names;
        for (int k = 0; k < 4; ++k)
            names += std::string(k ? "/" : "") + trig_fn_table[trig_fn_index[k]].name;
        EXPECT_EQ(names, c.functions);
    }
}

TEST_F(GifLoadTest, ResumeBlockIsInstalledOrRefusedByItsLength)
{
    uint8_t rec[STORED_INFO_BYTES];
    struct Case {
        size_t length;
        int16_t status;   // calc_status after the load
    };
    // A block of 600 bytes is installed and the image stays resumable with status 2. A block of 1
    // byte is refused, and the status drops from the record's 2 to 3, so nothing tries to resume
    // without data.
    for (Case c : {Case{600, 2}, Case{1, 3}}) {
        SCOPED_TRACE(c.length);
        base_record(rec, 17, 0);
        ByteWriter(rec, STORED_INFO_BYTES).s16(info_at::calc_status, 2);
        // At 600 bytes the data spans three sub-blocks, so the length checked below also shows
        // that the reader joins them.
        std::vector<uint8_t> data(c.length, 0x5A);
        write_file(path("res.gif"), craft(rec, {{2, data}}));
        // Frees what the previous case installed; otherwise its handle could be taken for one set
        // by this load.
        resume_free();
        ASSERT_EQ(load("res.gif"), 0);
        EXPECT_EQ(calc_status, c.status);
        EXPECT_EQ(resume_handle != 0, c.status == 2);
        if (c.status == 2) {
            EXPECT_EQ(resume_length, 600);
        }
    }
    resume_free();
}

TEST_F(GifLoadTest, BadIndexesTakeDefaultsWithOneWarning)
{
    // `spoil` changes fields of an otherwise legal record, and `defaulted` looks at the global
    // settings after the load. Both are plain function pointers, so the lambdas in the tables
    // can't capture anything.
    struct Case {
        const char* what;
        void (*spoil)(ByteWriter&);
        bool (*defaulted)();
    };
    // A bad value costs that setting alone, except in the view: one bad corner replaces all of
    // them with the type's view, as a mix of old and new corners could make no sense. The colour
    // count falls back to 2, the size of the crafted file's table. INT32_MIN is refused for logmap
    // and distest because it has no positive counterpart in 32 bits.
    const Case cases[] = {
        {"fn index", [](ByteWriter& w) { w.u8(info_at::fn_index + 2, 40); }, [] { return trig_fn_index[2] == 0; }},
        {"bailoutest", [](ByteWriter& w) { w.s16(info_at::bailoutest, 9); }, [] { return bailoutest == 0; }},
        {"drawing mode", [](ByteWriter& w) { w.u8(info_at::drawing_mode, 'z'); }, [] { return passes == 'g'; }},
        {"drawing mode 0", [](ByteWriter& w) { w.u8(info_at::drawing_mode, 0); }, [] { return passes == 'g'; }},
        {"symmetry", [](ByteWriter& w) { w.s16(info_at::symmetry, 50); }, [] { return forced_symmetry == 999; }},
        {"miim", [](ByteWriter& w) { w.s16(info_at::miim, 0x0305); }, [] { return miim_method == 0 && miim_side == 0; }},
        {"glasses", [](ByteWriter& w) { w.s16(info_at::stereo, 7); }, [] { return glasses_stereo == 0; }},
        {"fill type", [](ByteWriter& w) { w.s16(info_at::threed + 16, 9); }, [] { return threed_settings.filltype == 0; }},
        {"init orbit", [](ByteWriter& w) { w.u8(info_at::init_orbit_use, 9); }, [] { return init_orbit_mode == 0; }},
        {"colour count", [](ByteWriter& w) { w.s16(info_at::colors, 0); }, [] { return file_colors == 2; }},
        {"maxiter", [](ByteWriter& w) { w.s32(info_at::maxiter, 2147483647); }, [] { return maxiter == 150; }},
        {"logmap", [](ByteWriter& w) { w.s32(info_at::logmap, INT32_MIN); }, [] { return logmap == 0; }},
        {"distest", [](ByteWriter& w) { w.s32(info_at::distest, INT32_MIN); }, [] { return distest == 0; }},
        {"biomorph", [](ByteWriter& w) { w.s16(info_at::biomorph, -256); }, [] { return biomorph == -1; }},
        {"corner", [](ByteWriter& w) { w.f64(info_at::x3rd, std::nan("")); },
         [] { return view_xmin == -2.5 && view_x3rd == -2.5 && view_xmax == 1.5 && view_ymax == 1.5; }},
        {"parameter", [](ByteWriter& w) { w.f64(info_at::params5 + 8, -HUGE_VAL); },
         [] { return param_values[5] == 0.0; }},
        // Views of no area: the type's view.
        {"view of no width",
         [](ByteWriter& w) {
             // Both right-hand values move onto xmin = -2, so the view is a line with no width.
             w.f64(info_at::xmax, -2);
             w.f64(info_at::x3rd, -2);
         },
         [] { return view_xmin == -2.5 && view_x3rd == -2.5 && view_xmax == 1.5 && view_ymax == 1.5; }},
        {"view of no height", [](ByteWriter& w) { w.f64(info_at::ymax, -1.5); },
         [] { return view_xmin == -2.5 && view_ymin == -1.5 && view_y3rd == -1.5 && view_ymax == 1.5; }},
        {"edges on one line",
         [](ByteWriter& w) {
             // The corners span -2..2 and -1.5..1.5, so (0, 0) is the middle of the diagonal. With
             // the third corner there, all three corners lie on one line and the area is zero,
             // although both spans look fine on their own.
             w.f64(info_at::x3rd, 0);
             w.f64(info_at::y3rd, 0);
         },
         [] { return view_xmin == -2.5 && view_x3rd == -2.5 && view_ymin == -1.5 && view_y3rd == -1.5; }},
        {"view past the plane",
         [](ByteWriter& w) {
             // The width is still 4, as in the legal record, so the distance from the origin is
             // the one reason to refuse this view.
             w.f64(info_at::xmin, 1e6);
             w.f64(info_at::xmax, 1e6 + 4);
             w.f64(info_at::x3rd, 1e6);
         },
         [] { return view_xmin == -2.5 && view_x3rd == -2.5 && view_xmax == 1.5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t rec[STORED_INFO_BYTES];
        base_record(rec, 17, 0);
        ByteWriter w{rec, STORED_INFO_BYTES};
        // Set before the spoiling, for every row: without it the glasses and fill type rows would
        // have no effect and would raise no warning.
        w.s16(info_at::display_3d, 1);   // the 3D words are read
        c.spoil(w);
        write_file(path("bad.gif"), craft(rec, {}));
        headless::clear_events();
        // Reset so that the 3D switch comes from this record and not from the row before.
        display_3d = 0;
        ASSERT_EQ(load("bad.gif"), 0);
        EXPECT_TRUE(c.defaulted());
        // Counts exact matches, so both a silent default and a warning repeated for each bad field
        // fail the test.
        int warnings = 0;
        for (const std::string& t : box_texts())
            warnings += t == "Warning: bad.gif has bad settings; their defaults are used";
        EXPECT_EQ(warnings, 1);
    }

    // The nearest legal values come back as they were, without a warning.
    const Case legal[] = {
        {"maxiter", [](ByteWriter& w) { w.s32(info_at::maxiter, 2147483646); }, [] { return maxiter == 2147483646; }},
        {"logmap", [](ByteWriter& w) { w.s32(info_at::logmap, -2147483647); }, [] { return logmap == -2147483647; }},
        {"distest", [](ByteWriter& w) { w.s32(info_at::distest, -2147483647); }, [] { return distest == -2147483647; }},
        {"biomorph", [](ByteWriter& w) { w.s16(info_at::biomorph, 255); }, [] { return biomorph == 255; }},
        // (A left edge as far out as a saved view lies: twice the plane of
        // the calculation.)
        {"corner",
         [](ByteWriter& w) {
             w.f64(info_at::xmin, -65536);
             w.f64(info_at::x3rd, -65536);
         },
         [] { return view_xmin == -65536 && view_x3rd == -65536; }},
        // A plain view of reversed spans is turned as it is drawn.
        {"reversed spans",
         [](ByteWriter& w) {
             // The two spans are reversed and the third corner follows the new minimum corner.
             // After the load every pair is in rising order again, with the same area in view.
             w.f64(info_at::xmin, 2);
             w.f64(info_at::xmax, -2);
             w.f64(info_at::x3rd, 2);
             w.f64(info_at::ymin, 1.5);
             w.f64(info_at::ymax, -1.5);
             w.f64(info_at::y3rd, 1.5);
         },
         [] {
             return view_xmin == -2 && view_xmax == 2 && view_x3rd == -2 && view_ymin == -1.5 && view_ymax == 1.5 &&
                    view_y3rd == -1.5;
         }},
    };
    for (const Case& c : legal) {
        SCOPED_TRACE(c.what);
        uint8_t rec[STORED_INFO_BYTES];
        base_record(rec, 17, 0);
        ByteWriter w{rec, STORED_INFO_BYTES};
        c.spoil(w);
        write_file(path("legal.gif"), craft(rec, {}));
        headless::clear_events();
        ASSERT_EQ(load("legal.gif"), 0);
        // In this table the same member answers the opposite question: whether the value arrived
        // as written.
        EXPECT_TRUE(c.defaulted());
        EXPECT_TRUE(box_texts().empty());
    }

    // A type outside the table, and a julibrot orbit type that is not one.
    uint8_t rec[STORED_INFO_BYTES];
    // Type 500 has no entry in fractalspecific, so using it as an index would read past the table.
    // The loader falls back to type 0 and says so in a message of its own.
    base_record(rec, 17, 500);
    write_file(path("type.gif"), craft(rec, {}));
    headless::clear_events();
    ASSERT_EQ(load("type.gif"), 0);
    EXPECT_EQ(fractal_type, 0);
    EXPECT_EQ(box_texts().at(0), "Warning: type.gif has a bad fractal type; using 0");
}

TEST_F(GifLoadTest, BlockLengths)
{
    uint8_t rec[STORED_INFO_BYTES];
    // Odd-length ranges are dropped, a name without its terminator is dropped.
    base_record(rec, 17, type_index("formula"));
    // No byte of the 66 is zero, so copying this as a string would run on past the block.
    std::vector<uint8_t> name(66, 'x');
    // Known values in both settings before the load, so that the checks can tell a dropped block
    // from one that was read. Ranges are two-byte numbers, and the three bytes below hold one and
    // a half.
    ranges_count = 0;
    std::snprintf(formulaname, sizeof formulaname, "kept");
    write_file(path("len.gif"), craft(rec, {{3, name}, {4, {1, 0, 2}}}));
    ASSERT_EQ(load("len.gif"), 0);
    EXPECT_EQ(ranges_count, 0);
    EXPECT_STREQ(formulaname, "kept");

    // A +204 total pointing before the file's start ends the walk safely.
    base_record(rec, 17, 0);
    std::vector<uint8_t> f = craft(rec, {});
    // Counted back from the end: the trailer, the block's terminator, the second sub-block of 249
    // bytes, its length byte, then the first sub-block of 255. That gives the start of the
    // 504-byte record, and 204 leads to the total.
    size_t at = f.size() - 1 - 1 - 249 - 1 - 255 + 204;   // +204 inside the first sub-block
    // With its two low bytes at 0xFF the total is at least 65535, far more than the length of this
    // small file, so going back by it would land before the first byte.
    f[at] = 0xFF;
    f[at + 1] = 0xFF;
    write_file(path("total.gif"), f);
    EXPECT_EQ(load("total.gif"), 0);

    // No global table: the reader refuses it.
    std::vector<uint8_t> plain = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0x00, 0, 0, ',', 0, 0, 0, 0,
                                  1,   0,   1,   0,   0,   2,   2, 0x4C, 0x01, 0, ';'};
    // Flag byte 0x00 means that no global colour table follows the header. The image data is
    // otherwise complete, so the table is the one thing to object to.
    write_file(path("notable.gif"), plain);
    make_image(1, 1, 256);
    std::snprintf(restore_name, sizeof restore_name, "notable.gif");
    EXPECT_EQ(gif_read_image(), -1);
}

// The corner block is accepted only with a length of its number kind's range
// and exactly 22 corners of that length; otherwise the load fails naming the
// file, before any setting changes.
TEST_F(GifLoadTest, ArbitraryPrecisionCornerBlockIsCheckedBeforeAnySettingChanges)
{
    struct Case {
        const char* name;
        int16_t type, bnlength;
        int32_t bytes;   // -1: 22 x (bnlength + 6)
        bool accepted;
    };
    const int16_t mandel_big = 4, manzpower_big = 53;
    // Lengths must be positive multiples of 4, up to a limit that depends on the type: 668 is too
    // long for type 4, while type 53 still takes 708. The zero and negative rows have a block size
    // that fits their length, so the length alone is wrong. In long.gif the size 594 still divides
    // by 22, but into corners of 27 bytes instead of 26.
    const Case cases[] = {
        {"ok20.gif", mandel_big, 20, -1, true},
        {"ok708.gif", manzpower_big, 708, -1, true},
        {"ok664.gif", mandel_big, 664, -1, true},
        {"zero.gif", mandel_big, 0, 22 * 6, false},
        {"negative.gif", mandel_big, -4, 22 * 2, false},
        {"odd.gif", mandel_big, 18, -1, false},
        {"big668.gif", mandel_big, 668, -1, false},
        {"big712.gif", manzpower_big, 712, -1, false},
        {"short.gif", mandel_big, 20, 22 * 26 - 1, false},
        {"long.gif", mandel_big, 20, 22 * 26 + 22, false},
        {"empty.gif", mandel_big, 20, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t rec[STORED_INFO_BYTES];
        base_record(rec, 17, c.type);
        ByteWriter w{rec, STORED_INFO_BYTES};
        w.s16(info_at::bnlength, c.bnlength);
        // A corner takes bnlength + 6 bytes, so for a length of 20 the block is 22 x 26 = 572
        // bytes.
        const size_t n = c.bytes < 0 ? size_t(22) * size_t(c.bnlength + 6) : size_t(c.bytes);
        std::vector<uint8_t> block(n);
        for (size_t i = 0; i < n; ++i)
            block[i] = uint8_t(i * 7 + 3);
        if (c.accepted) {
            // The corners of a view (the bytes of any other would hold a
            // view of no area).
            fractal_type = c.type;
            // Brings the bignum state into the shape the record describes. The length has to be
            // set before the corners are written, since it decides how many bytes each one takes.
            current_type_entry = &fractalspecific[c.type];
            set_bignum_length(c.bnlength);
            const long double corners[6] = {-2.5, 1.5, -1.5, 1.5, -2.5, -1.5};
            for (int k = 0; k < 6; ++k)
                long_double_to_bf(view_corners_big[k], corners[k]);
            // Six corners are given values here, but the block takes all 22, which lie one after
            // another from the first. The copy must be made before the reset below gives up this
            // precision.
            std::memcpy(block.data(), bignum_bytes(view_corners_big[0], uint32_t(n)), n);
        }
        write_file(path(c.name), craft(rec, {{5, block}}));
        // Returns to ordinary precision, so that a non-zero bf_math after the load can only come
        // from the file.
        reset_bignum_precision();
        fractal_type = 0;
        maxiter = 150;
        // These starting values differ from the record's type, its 200 iterations and its left
        // edge of -2, so a refused file that had already changed one of them is caught.
        view_xmin = 0.25;
        headless::clear_events();
        const int16_t result = load(c.name);
        if (c.accepted) {
            EXPECT_EQ(result, 0);
            EXPECT_NE(bf_math, 0);
            EXPECT_EQ(bnlength, c.bnlength);
            EXPECT_EQ(std::memcmp(bignum_bytes(view_corners_big[0], uint32_t(n)), block.data(), n), 0);
            // The 22 corners fill the end of the bignum segment exactly. A longer block copied to
            // the same place would run over the segment's end, which is why the sizes are checked
            // so strictly.
            EXPECT_EQ(uint32_t(view_corners_big[0]) + n, BIGNUM_SEGMENT_BYTES);
        } else {
            EXPECT_EQ(result, -1);
            ASSERT_EQ(box_texts().size(), 1u);
            EXPECT_NE(box_texts()[0].find(c.name), std::string::npos);
            EXPECT_NE(box_texts()[0].find("arbitrary-precision corners"), std::string::npos);
            EXPECT_EQ(bf_math, 0);
            EXPECT_EQ(fractal_type, 0);
            EXPECT_EQ(maxiter, 150);
            EXPECT_EQ(view_xmin, 0.25);
        }
    }
    // The last cases may leave bignum mode on if an expectation failed, and later tests expect
    // ordinary precision.
    reset_bignum_precision();
}

// Every cut of a saved file: until the image's rows are all in the reading
// fails; from there on (a cut in the data's last codes, its terminator or
// the settings blocks) the image is shown whole and the damage after it is
// named.
TEST_F(GifLoadTest, EveryTruncationOfASavedFileFailsSoftly)
{
    // Neighbouring pixels differ in both directions, so shifted or repeated rows are noticed. The
    // mask keeps values within 256 colours: the last pixel (22, 18) gives 988, stored as 220.
    auto pattern = [](int x, int y) { return (x * 31 + y * 17) & 255; };
    make_image(23, 19, 256);
    fill(pattern);
    // The resume data and the ranges make the saved file carry several blocks after the image, so
    // that cuts fall inside them too.
    ASSERT_EQ(resume_alloc(40, 1), 0);
    calc_status = 2;
    ranges_count = 2;
    ranges[0] = 5;
    ranges[1] = 9;
    ASSERT_EQ(save_as("whole.gif"), 0);
    ranges_count = 0;
    resume_free();
    std::vector<uint8_t> whole = read_file(path("whole.gif"));
    // The explicit length 11 covers the introducer, the label, the size byte and the eight
    // letters, so this finds the first settings block of whatever number.
    const size_t blocks = std::string(whole.begin(), whole.end()).find(std::string("!\xFF\x0Bkelvaron", 11));
    ASSERT_NE(blocks, std::string::npos);
    const size_t data_end = blocks - 1;   // the image data's terminator
    ASSERT_EQ(whole[data_end], 0);
    size_t first_shown = 0;
    // The length n runs from an empty file to one byte short of the whole. The complete file is
    // left out, because every cut is expected to bring up a message.
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        write_file(path("cut.gif"), std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)));
        std::snprintf(restore_name, sizeof restore_name, "cut.gif");
        int16_t r = load_image_parameters();
        if (r == 0) {
            // Set up anew for each cut, since the rows of the cut before would otherwise still be
            // in the image and the row counter would not start at 0.
            make_image(23, 19, 256);
            std::snprintf(restore_name, sizeof restore_name, "cut.gif");
            row_output_counter = 0;
            row_output_hook = dib_out_line;
            headless::clear_events();
            const int16_t read = gif_read_image();
            // Keeps the shortest length whose image could be read; 0 means none so far.
            if (first_shown == 0 && read == 0)
                first_shown = n;
            // Once one length reads, every longer one must read as well, so a success followed by
            // a failure is reported here.
            EXPECT_EQ(read, first_shown != 0 ? 0 : -1);
            const std::vector<std::string> boxes = box_texts();
            ASSERT_FALSE(boxes.empty());
            if (read == 0) {
                EXPECT_EQ(boxes.back().rfind("Warning: cut.gif is damaged after its image: ", 0), 0u) << boxes.back();
                for (int y = 0; y < 19; ++y)
                    for (int x = 0; x < 23; ++x)
                        ASSERT_EQ(dib_get_pixel(int16_t(x), int16_t(y)), pattern(x, y)) << x << "," << y;
            } else {
                EXPECT_EQ(boxes.back(), "Sorry, cut.gif is damaged: its image can't be read.");
            }
        }
        // A cut that still holds the resume block can leave its data installed, so it is released
        // before the next length.
        resume_free();
    }
    // The rows are all in within the data's last sub-block.
    EXPECT_GT(first_shown, data_end - 255);
    // A file cut to data_end bytes has all the image data and lacks just the terminator, so the
    // image must be readable there at the latest.
    EXPECT_LE(first_shown, data_end);
}

TEST_F(GifLoadTest, SaveNamesAdvanceAndExistingFilesAreKept)
{
    make_image(8, 8, 256);
    // A writable buffer, because saving puts the next free name back into it.
    char name[80];
    // A fresh run's first save.
    std::snprintf(name, sizeof name, "kelv001");
    ASSERT_EQ(save_image_file(name), 0);
    EXPECT_TRUE(file_exists(path("kelv001.gif").c_str()));
    EXPECT_STREQ(name, "kelv002");
    // A piece entry's name.
    std::snprintf(name, sizeof name, "kvmig_10");
    ASSERT_EQ(save_image_file(name), 0);
    EXPECT_TRUE(file_exists(path("kvmig_10.gif").c_str()));
    // kelv001 and kelv002 present: kelv003.gif, and the name moves to kelv004.
    write_file(path("kelv002.gif"), {1, 2, 3});
    std::snprintf(name, sizeof name, "kelv001");
    ASSERT_EQ(save_image_file(name), 0);
    EXPECT_TRUE(file_exists(path("kelv003.gif").c_str()));
    EXPECT_STREQ(name, "kelv004");
    EXPECT_EQ(read_file(path("kelv002.gif")), (std::vector<uint8_t>{1, 2, 3}));
    // An own extension is kept.
    std::snprintf(name, sizeof name, "picture.xyz");
    ASSERT_EQ(save_image_file(name), 0);
    EXPECT_TRUE(file_exists(path("picture.xyz").c_str()));
    EXPECT_FALSE(file_exists(path("picture.gif").c_str()));
}

TEST_F(GifLoadTest, ReplacementThroughACopyThatLeavesNoTemporaryFile)
{
    make_image(8, 8, 256);
    fill([](int x, int y) { return x + y; });
    write_file(path("out.gif"), {9, 9, 9});
    // An unusual mode, so that a replacement created with default permissions would be seen.
    chmod(path("out.gif").c_str(), 0640);
    ASSERT_EQ(save_as("out.gif"), 0);
    std::vector<uint8_t> saved = read_file(path("out.gif"));
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 6), "GIF89a");
    // The word struct is needed because a function named stat exists as well and hides the type.
    struct stat st {};
    stat(path("out.gif").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A failed rename keeps the old file byte for byte.
    fill([](int x, int y) { return x * y; });
    // The rename is the last step of a save: the copy is complete by then, and the old file has to
    // survive even so.
    fail_next_file_op(FileOp::Rename, "*kelvaron.tmp*");
    EXPECT_EQ(save_as("out.gif"), -1);
    EXPECT_EQ(read_file(path("out.gif")), saved);

    // A failed write of the copy, answered Cancel, keeps it too.
    fail_next_file_op(FileOp::Write, "*kelvaron.tmp*", 1000);
    script::answer_box(IDCANCEL, "interrupted");
    EXPECT_EQ(save_as("out.gif"), -1);
    EXPECT_EQ(read_file(path("out.gif")), saved);
    bool retain_text = false;
    for (const std::string& t : box_texts())
        retain_text |= t.find("Cancel to retain the original file,") != std::string::npos;
    EXPECT_TRUE(retain_text);

    // Runs after one good save and two failed ones, so it covers the removal of the copy on each
    // of these ways out. Searching backwards from position 0 tests just the start of the name.
    for (const auto& entry : std::filesystem::directory_iterator(scratch_))
        EXPECT_EQ(entry.path().filename().string().rfind("kelvaron.tmp", 0), std::string::npos)
            << entry.path();

    // A file that cannot be opened for writing is not replaced; a missing directory cannot be created.
    reset_file_faults();
    // The open fails on the target itself, although a rename could still replace it. A file that
    // may not be written must not be exchanged through its directory.
    fail_next_file_op(FileOp::Open, "out.gif");
    headless::clear_events();
    EXPECT_EQ(save_as("out.gif"), -1);
    EXPECT_EQ(box_texts().at(0), "Can't write out.gif: Permission denied");
    headless::clear_events();
    EXPECT_EQ(save_as("nodir/out.gif"), -1);
    EXPECT_EQ(box_texts().at(0), "Can't create nodir/out.gif: No such file or directory");
}

TEST_F(GifLoadTest, CorruptedBytesGiveDefaultsOrAMessage)
{
    // A saved image with every kind of block, then bytes of it replaced one
    // at a time with values that make indexes and lengths go wrong.
    make_image(17, 13, 256);
    fill([](int x, int y) { return (x * 5 + y * 3) & 255; });
    fractal_type = type_index("formula");
    current_type_entry = &fractalspecific[fractal_type];
    std::snprintf(formulaname, sizeof formulaname, "Mandel3");
    ASSERT_EQ(resume_alloc(30, 1), 0);
    calc_status = 2;
    ranges_count = 2;
    ranges[0] = 1;
    ranges[1] = 2;
    // Makes the save add an evolver block to the formula, resume and ranges blocks. The flag is
    // cleared again after the save, so that the loads start with evolving off.
    evolver_state.evolve_flags = 1;
    evolver_state.grid_size = 3;
    ASSERT_EQ(save_as("all.gif"), 0);
    evolver_state.evolve_flags = 0;
    ranges_count = 0;
    resume_free();
    const std::vector<uint8_t> whole = read_file(path("all.gif"));
    // A fixed seed gives the same 400 changes on each run, so a failing round can be repeated. The
    // multiplication wraps at 32 bits, which is defined for unsigned numbers.
    uint32_t seed = 12345;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> f = whole;
        seed = seed * 214013u + 2531011u;
        // Mostly the blocks and the record at the end of the file.
        size_t at = f.size() - 1 - size_t(seed >> 8) % std::min<size_t>(f.size() - 1, 1100);
        static const uint8_t values[] = {0, 1, 2, 0x7F, 0x80, 0xFE, 0xFF, '!', ',', ';'};
        f[at] = values[(seed >> 4) % 10];
        write_file(path("bad.gif"), f);
        std::snprintf(restore_name, sizeof restore_name, "bad.gif");
        // A refused file is as good a result as a load. After a load, the values later used as
        // indexes must be within their tables: functions below 31, ranges up to 64.
        if (load_image_parameters() == 0) {
            EXPECT_GE(fractal_type, 0);
            EXPECT_LT(fractal_type, num_fractal_types);
            for (int k = 0; k < 4; ++k)
                EXPECT_LT(trig_fn_index[k], 31);
            EXPECT_LE(ranges_count, 64);
            make_image(17, 13, 256);
            std::snprintf(restore_name, sizeof restore_name, "bad.gif");
            row_output_counter = 0;
            row_output_hook = dib_out_line;
            // The result is left unchecked, since the damage may or may not reach the image data;
            // what counts is that the call comes back.
            gif_read_image();
        }
        resume_free();
    }
    // A round whose evolver block was accepted can leave saved evolver data behind. The handle is
    // zeroed after the release, so that nobody frees or uses it again.
    if (saved_evolver_info_handle != 0)
        free_handle(saved_evolver_info_handle);
    saved_evolver_info_handle = 0;
}

TEST_F(GifLoadTest, MakeparLoadTakesTheImageColours)
{
    make_image(8, 8, 16);
    // The red value names its entry and stays within 0..63, while green and blue are constants, so
    // swapped channels or shifted entries are noticed.
    for (int i = 0; i < 256; ++i) {
        color_palette[i][0] = uint8_t(i & 63);
        color_palette[i][1] = 7;
        color_palette[i][2] = 9;
    }
    ASSERT_EQ(save_as("pal.gif"), 0);
    // Palette and colour count are both made wrong before the load, so the values checked below
    // have to come from the file. Entries from 16 up are not checked, as the image has 16 colours.
    std::memset(color_palette, 0, sizeof color_palette);
    color_count = 256;
    makepar_mode = 1;
    EXPECT_EQ(load_image_settings_for_makepar("pal.gif"), 0);
    makepar_mode = 0;
    EXPECT_EQ(color_count, 16);
    EXPECT_EQ(color_palette[5][0], 5);
    EXPECT_EQ(color_palette[5][1], 7);
    EXPECT_EQ(color_palette[15][2], 9);
    EXPECT_EQ(load_image_settings_for_makepar("missing.gif"), -1);
}

// The makepar job reads the named image's settings itself before the
// parameter writer runs; the writer comes later and ends the job loudly.
TEST_F(GifLoadTest, MakeparReadsTheNamedImageBeforeTheWriter)
{
    make_image(60, 52, 16);
    fill([](int x, int y) { return (x + 2 * y) % 16; });
    ASSERT_EQ(save_as("piece.gif"), 0);
    // The block runs in a child process, so its changes to the settings are lost when it ends.
    // Exit code 0 must come from the job itself, since 7 is reached if process_keyword() returns.
    EXPECT_EXIT(
        {
            reset_job_routines();
            batch = 1;
            std::snprintf(restore_name, sizeof restore_name, "piece.gif");
            char argument[] = "makepar=out/piece";
            process_keyword(argument, MODE_COMMAND_LINE);
            std::exit(7);
        },
        ::testing::ExitedWithCode(0), "");
    // Files written by the child remain, so the parent can look into the parameter file
    // afterwards.
    const std::vector<uint8_t> entry = read_file(path("out.par"));
    EXPECT_NE(std::string(entry.begin(), entry.end()).find("piece              {"), std::string::npos);
    // The size and colour count are made wrong in this child, and the replaced writer checks them.
    // It sees the image's values only if the settings were read before it was called.
    EXPECT_EXIT(
        {
            reset_job_routines();
            makepar_write_entry = [](const char* file, const char* entry) -> int16_t {
                // The exit code tells the outcomes apart: 5 when everything matches, 6 when a
                // value is wrong, 7 when the writer is never reached. _Exit ends the child at
                // once, without running exit handlers.
                std::_Exit(xdots == 60 && ydots == 52 && color_count == 16 && std::strcmp(file, "out.par") == 0
                                   && std::strcmp(entry, "piece") == 0
                               ? 5
                               : 6);
            };
            std::snprintf(restore_name, sizeof restore_name, "piece.gif");
            xdots = ydots = 200;
            color_count = 256;
            char argument[] = "makepar=out/piece";
            process_keyword(argument, MODE_COMMAND_LINE);
            std::exit(7);
        },
        ::testing::ExitedWithCode(5), "");
}

// With no image named, the entry holds the colours alone and the image keeps
// its size (the file size of no image is 0 x 0, which no set-up can take).
TEST_F(GifLoadTest, MakeparOfTheColoursAloneKeepsTheImageSize)
{
    EXPECT_EXIT(
        {
            reset_job_routines();
            makepar_write_entry = [](const char*, const char* entry) -> int16_t {
                // The size set in the child must arrive unchanged; taking over the file size would
                // make it 0 x 0 and end with 6.
                std::_Exit(xdots == 64 && ydots == 48 && std::strcmp(entry, "colours") == 0 ? 5 : 6);
            };
            restore_name[0] = '\0';
            file_xdots = file_ydots = 0;
            xdots = 64;
            ydots = 48;
            char argument[] = "makepar=out/colours";
            process_keyword(argument, MODE_COMMAND_LINE);
            std::exit(7);
        },
        ::testing::ExitedWithCode(5), "");
}

// An empty settings block (the settings block must hold the record): the
// record read at the end of the file stays, with the bad-settings warning.
TEST_F(GifLoadTest, EmptySettingsBlockKeepsTheRecordReadAtTheEnd)
{
    const std::string name = std::string(PELGRAVE_TEST_DATA) + "/fuzz/image_load/empty-settings-block.gif";
    headless::clear_events();
    // The record in this file holds 30, so a 7 here afterwards would mean that nothing was read,
    // and 150 that the default had replaced it.
    maxiter = 7;
    ASSERT_EQ(load(name.c_str()), 0);
    EXPECT_EQ(maxiter, 30);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Warning: " + name + " has bad settings; their defaults are used"});
}
