/*
 * Writes the triangles of a 3D image as scene text in the format threed_ray selects, then ends the
 * image's scene and Targa output. threed_scene_start opens a copy and writes the header; triangles
 * or named vertices follow, with the row calls around them; threed_image_end adds the trailer and
 * renames the copy over scene_path. The shared state is scene_file: while it is null the writers
 * put out nothing. A failed row flush discards the copy at once, and scene_failed carries the loss
 * to threed_image_end, which returns -1.
 */
#include "special/threed_scene.h"

#include <algorithm>
#include <cerrno>

#include "state/engine_state.h"
#include "files/gif_reader.h"
#include "files/keyword_rows_3d.h"
#include "state/keyword_state.h"
#include "files/program_file_ops.h"
#include "files/save_names.h"
#include "platform/files.h"
#include "services/messages.h"
#include "services/palette.h"
#include "special/targa_service.h"
#include "special/targa_output.h"
#include "special/threed_state.h"

FILE* scene_file = nullptr;
std::string scene_path;
int32_t triangle_count = 0;
// Vertices are named by these in the ACROSPIN format; acrospin_max_column is the highest column
// index used, not a count, so the trailer loops up to and including it.
int16_t acrospin_rows = 0, acrospin_column = 0, acrospin_max_column = 0;
// The box of the current row's corners in scene units. It starts inside out, so the first corner
// sets both ends.
float row_box_min[3] = {999999.0f, 999999.0f, 999999.0f};
float row_box_max[3] = {-999999.0f, -999999.0f, -999999.0f};

namespace {

enum : int16_t { DKB = 1, VIVID = 2, RAW = 3, MTV = 4, RAYSHADE = 5, ACROSPIN = 6, DXF = 7 };

// Needs an open scene_file: the test for null is left to the callers.
void put(const char* text) { std::fputs(text, scene_file); }

std::string scene_copy_path;   // the copy the scene is written to

// Set when the scene of this image could not be made or written.
bool scene_failed = false;

// "<what> <name>: <the reason>".
void report(const char* what, const std::string& name, int reason)
{
    show_engine_message(0, failure_text(what, name, reason).c_str());
}

// Closes the copy without putting it in place: the name keeps what it had.
void abandon_scene()
{
    std::fclose(scene_file);
    scene_file = nullptr;
    discard_replacement_copy(scene_copy_path.c_str(), program_file_ops());
    scene_copy_path.clear();
    scene_failed = true;
}

}  // namespace

// Maps pixel positions in place to -1..1 across the image, and z to -1 and below. With xdots 800,
// x = 400 gives 0; with file_table_colors 256, z = 128 gives -2.
void scene_normalise(float& x, float& y, float& z)
{
    x = float(2.0f * x / float(xdots) - 1.0f);
    y = float(2.0f * y / float(ydots) - 1.0f);
    z = float(-1.0f - 2.0f * z / float(file_table_colors));
}

int16_t threed_scene_start()
{
    std::string name = ray_name;
    // On 0 the name picked goes back into ray_name; otherwise the name is kept and only a missing
    // extension is added.
    if (pick_free_save_name(name, ".ray") == 0)
        std::snprintf(ray_name, sizeof ray_name, "%s", name.c_str());
    else if (name.find('.') == std::string::npos)
        name += ".ray";
    scene_path = name;
    scene_failed = false;
    // The scene goes to a copy beside it, renamed over it once complete.
    scene_file = create_replacement_copy(name.c_str(), scene_copy_path, "kelvaron.tmp", program_file_ops());
    if (scene_file == nullptr) {
        // The flag stays set after this return, so threed_image_end reports the loss by its result
        // even though no file is open.
        scene_failed = true;
        report("Can't create", name, errno);
        return -1;
    }
    // Each case but DXF's leaves a comment open or begun, and the creation line below completes
    // it. RAYSHADE's is a block, closed after that line.
    const int16_t ray = threed_ray;
    switch (ray) {
    case VIVID: put("//"); break;
    case MTV: put("#"); break;
    case RAYSHADE: put("/*\n"); break;
    case ACROSPIN: put("--"); break;
    case DXF:
        put("  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n 70\n     2\n  0\nLAYER\n  2\n0\n 70\n     0\n 62\n     7\n"
            "  6\nCONTINUOUS\n  0\nLAYER\n  2\nFRACTAL\n 70\n    64\n 62\n     1\n  6\nCONTINUOUS\n  0\nENDTAB\n  0\n"
            "ENDSEC\n  0\nSECTION\n  2\nENTITIES\n");
        break;
    default: break;
    }
    if (ray != DXF)
        std::fprintf(scene_file, "{ Created by KELVARON Ver. %#4.2f }\n\n", double(program_version) / 100.0);
    if (ray == RAYSHADE)
        put("*/\n");
    if (ray == DKB)
        put("DECLARE       F_Dflt = COLOR  RED 0.8 GREEN 0.4 BLUE 0.1\n");
    // In brief mode one surface written here serves the whole scene, and threed_write_triangle
    // leaves out the colour of each triangle.
    if (threed_brief != 0) {
        if (ray == VIVID)
            put("surf={diff=0.8 0.4 0.1;}\n");
        else if (ray == MTV)
            put("f 0.8 0.4 0.1 0.95 0.05 5 0 0\n");
        else if (ray == RAYSHADE)
            put("applysurf diffuse 0.8 0.4 0.1");
    }
    if (ray != DXF)
        put("\n");
    if (ray == RAYSHADE)
        put("/* make a gridded aggregate. this size grid is fast for landscapes. */\n"
            "/* make z grid = 1 always for landscapes. */\n\n"
            "grid 33 25 1\n");
    if (ray == ACROSPIN)
        put("Set Layer 1\nSet Color 2\nEndpointList X Y Z Name\n");
    return 0;
}

int16_t threed_write_triangle(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3,
                              int16_t c1, int16_t c2, int16_t c3)
{
    if (scene_file == nullptr)
        return 0;
    float v[3][3] = {{x1, y1, z1}, {x2, y2, z2}, {x3, y3, z3}};
    // Corners are normalised before they are compared, so the test is exact equality of the values
    // to be written from. A triangle with two equal corners has no area and is dropped without an
    // error.
    for (auto& p : v)
        scene_normalise(p[0], p[1], p[2]);
    auto same = [&](int a, int b) { return v[a][0] == v[b][0] && v[a][1] == v[b][1] && v[a][2] == v[b][2]; };
    if (same(0, 1) || same(0, 2) || same(1, 2))
        return 0;
    const int16_t ray = threed_ray;
    const bool brief = threed_brief != 0;
    double rgb[3] = {0.0, 0.0, 0.0};
    // The mean colour of the three corners on a 0..1 scale: components run to 63, and 3 x 63 =
    // 189. Reds of 63, 63 and 0 give 126 / 189 = 0.6667. The cast to uint8_t keeps the index
    // within the 256 palette entries.
    if (!brief)
        for (int k = 0; k < 3; ++k)
            rgb[k] = double(color_palette[uint8_t(c1)][k] + color_palette[uint8_t(c2)][k] +
                            color_palette[uint8_t(c3)][k]) /
                     189.0;

    if (ray == DKB)
        std::fprintf(scene_file, " %s\n  %s", "OBJECT", "TRIANGLE ");
    if (!brief) {
        if (ray == VIVID)
            put("surf={diff=");
        else if (ray == MTV)
            put("f");
        else if (ray == RAYSHADE)
            put("applysurf diffuse ");
        // DKB takes its colour in the texture after the corners, and DXF takes a colour number
        // from c1, held to 1..255.
        if (ray != DKB && ray != DXF)
            for (double c : rgb)
                std::fprintf(scene_file, "% #4.4f ", c);
    }
    if (ray == VIVID) {
        if (!brief)
            put(";}\n");
        put("polygon={points=3;");
    } else if (ray == MTV) {
        if (!brief)
            put("0.95 0.05 5 0 0\n");
        put("p 3");
    } else if (ray == RAYSHADE) {
        if (!brief)
            put("\n");
        put("triangle");
    } else if (ray == DXF)
        std::fprintf(scene_file, "  0\n3DFACE\n  8\nFRACTAL\n 62\n%3d\n", std::clamp<int>(c1, 1, 255));

    // These two formats get the corners as 3, 2, 1, which turns the winding of the triangle round.
    const bool reversed = ray == MTV || ray == RAYSHADE;
    for (int n = 0; n < 3; ++n) {
        const int i = reversed ? 2 - n : n;
        if (ray != DXF)
            put("\n");
        if (ray == DKB)
            put("      <");
        else if (ray == VIVID)
            put(" vertex =  ");
        else if (ray == MTV || ray == RAYSHADE)
            put(" ");
        for (int k = 0; k < 3; ++k) {
            // The group code combines axis and corner: y of the second corner has k = 1 and i = 1,
            // giving 21.
            if (ray == DXF)
                std::fprintf(scene_file, "%3d\n%g\n", 10 * (k + 1) + i, double(v[i][k]));
            else
                std::fprintf(scene_file, "% #4.4f ", double(v[i][k]));
        }
        if (ray == DKB)
            put(">");
        else if (ray == VIVID)
            put(";");
    }
    // A 3DFACE has four corners, so the third is repeated as the fourth under codes 13, 23 and 33.
    if (ray == DXF)
        for (int k = 0; k < 3; ++k)
            std::fprintf(scene_file, "%3d\n%g\n", 10 * (k + 1) + 3, double(v[2][k]));

    if (ray == DKB) {
        std::fprintf(scene_file, " %s%s\n", "END_", "TRIANGLE ");
        if (!brief)
            std::fprintf(scene_file, "  %s      %s%s% #4.4f %s% #4.4f %s% #4.4f\n%s %s%s", "TEXTURE\n", "COLOR  ", "RED",
                         rgb[0], "GREEN", rgb[1], "BLUE", rgb[2], "      AMBIENT 0.25 DIFFUSE 0.75", "END_", "TEXTURE\n");
        std::fprintf(scene_file, "  %s%s  %s%s", "COLOR  ", "F_Dflt", "END_", "OBJECT");
        // Only DKB writes row bounds, so only its triangles widen the box.
        for (auto& p : v)
            for (int k = 0; k < 3; ++k) {
                row_box_min[k] = std::min(row_box_min[k], p[k]);
                row_box_max[k] = std::max(row_box_max[k], p[k]);
            }
    } else if (ray == VIVID)
        put("}");
    else if (ray == RAW && !brief)
        put("\n");
    if (ray != DXF)
        put("\n");
    return 0;
}

// Must come before the row's triangles, since it empties their box. threed_ray is not tested here,
// and the matching END_COMPOSITE is written by threed_write_row_bounds for DKB alone.
void threed_write_row_start()
{
    for (int k = 0; k < 3; ++k) {
        row_box_min[k] = 999999.0f;
        row_box_max[k] = -999999.0f;
    }
    if (scene_file != nullptr)
        put("COMPOSITE\n");
}

int16_t threed_write_row_bounds(int16_t written)
{
    if (scene_file == nullptr)
        return 0;
    const int16_t ray = threed_ray;
    if (ray == DXF)
        return 0;
    if (ray != DKB) {
        if (ray != RAYSHADE && ray != ACROSPIN)
            put("\n");
        return 0;
    }
    // With no triangle written the box is still inside out, so the bounds are left out and only
    // the composite is closed.
    if (written != 0) {
        for (int k = 0; k < 3; ++k) {
            // A flat box gets 0.01 on both sides to give it thickness; others grow by about 1%.
            // The upper side uses the lowered minimum: 0..1 becomes -0.01..1.0101.
            if (row_box_min[k] == row_box_max[k]) {
                row_box_min[k] = float(row_box_min[k] - 0.01f);
                row_box_max[k] = float(row_box_max[k] + 0.01f);
            } else {
                row_box_min[k] = float(row_box_min[k] - 0.01f * (row_box_max[k] - row_box_min[k]));
                row_box_max[k] = float(row_box_max[k] + 0.01f * (row_box_max[k] - row_box_min[k]));
            }
        }
        std::fprintf(scene_file, "%s  %s", " BOUNDED_BY\n", "INTERSECTION\n");
        const char* normal[6][3] = {{"-1.0 ", " 0.0 ", " 0.0 "}, {" 1.0 ", " 0.0 ", " 0.0 "},
                                    {" 0.0 ", "-1.0 ", " 0.0 "}, {" 0.0 ", " 1.0 ", " 0.0 "},
                                    {" 0.0 ", " 0.0 ", "-1.0 "}, {" 0.0 ", " 0.0 ", " 1.0 "}};
        // A plane facing down an axis takes the negated minimum: a least x of -0.5 gives normal -1
        // and distance 0.5.
        const double distance[6] = {-double(row_box_min[0]), double(row_box_max[0]), -double(row_box_min[1]),
                                    double(row_box_max[1]),  -double(row_box_min[2]), double(row_box_max[2])};
        for (int i = 0; i < 6; ++i)
            std::fprintf(scene_file, "   %s <%s%s%s> % #4.3f %s%s\n", "PLANE", normal[i][0], normal[i][1], normal[i][2],
                         distance[i], "END_", "PLANE");
        std::fprintf(scene_file, "  %s%s%s", "END_", "INTERSECTION\n", " END_BOUND\n");
    }
    std::fprintf(scene_file, "%s%s\n", "END_", "COMPOSITE");
    put("\n");
    return 0;
}

void threed_write_acrospin_vertex(float x, float y, float z)
{
    if (scene_file != nullptr)
        std::fprintf(scene_file, "% #4.4f % #4.4f % #4.4f R%dC%d\n", double(x), double(y), double(z), acrospin_rows,
                     acrospin_column);
    // Taken before the column advances, so it holds the index of a vertex that exists. Both
    // counters move even without an open file.
    if (acrospin_column > acrospin_max_column)
        acrospin_max_column = acrospin_column;
    ++acrospin_column;
}

namespace {

void write_trailer()
{
    const int16_t ray = threed_ray;
    if (ray != RAYSHADE && ray != DXF)
        put("\n");
    if (ray == VIVID)
        put("\n\n//");
    else if (ray == MTV)
        put("\n\n#");
    else if (ray == RAYSHADE)
        std::fprintf(scene_file, "end\n\n/*good landscape:*/\n%s%s\n/*",
                     "screen 640 480\neyep 0 2.1 0.8\nlookp 0 0 -0.95\nlight 1 point -2 1 1.5\n",
                     "background .3 0 0\nreport verbose\n");
    else if (ray == ACROSPIN) {
        put("LineList From To\n");
        // Joins each vertex to its right, lower and upper-right neighbours where they exist,
        // splitting every grid cell into two triangles. Two rows with acrospin_max_column 1 give
        // five lines, the diagonal being R1C0 to R0C1.
        for (int i = 0; i < acrospin_rows; ++i)
            for (int j = 0; j <= acrospin_max_column; ++j) {
                if (j < acrospin_max_column)
                    std::fprintf(scene_file, "R%dC%d R%dC%d\n", i, j, i, j + 1);
                if (i < acrospin_rows - 1)
                    std::fprintf(scene_file, "R%dC%d R%dC%d\n", i, j, i + 1, j);
                if (i > 0 && j < acrospin_max_column)
                    std::fprintf(scene_file, "R%dC%d R%dC%d\n", i, j, i - 1, j + 1);
            }
        put("\n\n--");
    }
    // This closes the comment begun just above for the formats that have one.
    if (ray != DXF)
        std::fprintf(scene_file, "{ No. Of Triangles = %ld }*/\n\n", long(triangle_count));
    else
        put("  0\nENDSEC\n  0\nEOF\n");
}

}  // namespace

// Flushing here makes a full disk show at the row that met it, not at the end of the image.
int16_t threed_scene_row_written()
{
    if (scene_file == nullptr || (std::fflush(scene_file) == 0 && std::ferror(scene_file) == 0))
        return 0;
    // Saved first, because closing and discarding the copy may change errno.
    const int reason = errno;
    abandon_scene();
    output_error_state = 2;
    report("OOPS, ran out of disk space. <", scene_path + " >", reason);
    return -1;
}

int16_t threed_image_end()
{
    if (threed_ray != 0 && scene_file != nullptr) {
        write_trailer();
        const bool written = std::fflush(scene_file) == 0 && std::ferror(scene_file) == 0;
        int reason = errno;
        const bool closed = std::fclose(scene_file) == 0;
        // A failed flush keeps its own reason; otherwise errno now belongs to the close. The close
        // precedes the rename, since it can still fail to write.
        if (written)
            reason = errno;
        scene_file = nullptr;
        if (!(written && closed)) {
            discard_replacement_copy(scene_copy_path.c_str(), program_file_ops());
            scene_failed = true;
        } else if (commit_replacement_copy(scene_copy_path.c_str(), scene_path.c_str(), program_file_ops()) != 0) {
            reason = errno;
            scene_failed = true;
        }
        if (scene_failed)
            report("Can't write", scene_path, reason);
        scene_copy_path.clear();
    }
    // Only a scene run sets scene_failed, and each start and end clears it.
    const bool scene_lost = scene_failed;
    // Cleared for the next image, after scene_lost has kept it for the result.
    scene_failed = false;
    // Both eyes of stereo 1 and 2 draw into one Targa: it ends after eye 2.
    const bool shared_targa = (glasses_stereo == 1 || glasses_stereo == 2) && current_eye == 1;
    bool targa_lost = false;
    if (threed_fullcolor != 0 && !shared_targa) {
        targa_header_length = 18;
        // Reads output_error_state, so it has to run before the reset near the end.
        if (threed_targa_overlay != 0 && (targa_overlay_copy_made == 0 || output_error_state != 0))
            targa_service_discard();
        // Looked up before disk_video_end, so that a write failure counts only when a Targa was
        // open.
        const bool open = targa_service_stream() != nullptr;
        disk_video_end();
        targa_lost = open && targa_service_write_failed != 0;
    }
    float_requested = int16_t(float_requested & ~2);
    // After eye 1 of a shared Targa the mark stays for eye 2, which ends the file.
    if (!shared_targa)
        targa_overlay_copy_made = 0;
    output_error_state = 0;
    return scene_lost || targa_lost ? -1 : 0;
}
