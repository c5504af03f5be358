/*
 * Drives the 3D scene writer directly, without drawing an image, and compares the files it leaves
 * with expected text assembled from shared fragments. A scene is opened with threed_scene_start,
 * fed triangles or row brackets, and closed by threed_image_end, which must come before the file
 * is read back. The format comes from threed_ray and the short form from threed_brief. These, like
 * triangle_count and ray_name, are globals, so the tests set them before a scene and clear the
 * format afterwards. Formats 1 to 5 and 7 share one triangle; format 6 has its own test because it
 * lists grid lines.
 */
#include "threed_fixture.h"

using namespace threed_test;

namespace {

class SceneTest : public ThreeDTest {
protected:
    void SetUp() override
    {
        ThreeDTest::SetUp();
        // The size fixes the expected coordinates: on a 4 by 4 image the point (4, 2, 0) becomes
        // (1, 0, -1) and (2, 4, -2) becomes (0, 1, 0).
        make_image(4, 4, 4);   // normalised: x' = x / 2 - 1, y' = y / 2 - 1, z' = -1 - z / 2
        color_palette[1][0] = 63;
        color_palette[1][1] = 0;
        // Palette entries run from 0 to 63, so 21 / 63 prints as 0.3333.
        color_palette[1][2] = 21;   // a triangle of colour 1: (1.0, 0.0, 0.3333)
    }
    // Header, the triangle (0,0,-1) (1,0,-1) (0,1,0) and the trailer.
    std::string one_triangle(int16_t ray, int16_t brief)
    {
        // The helper runs many times in one test; resetting the name and removing the old file
        // keeps every case on the path read below.
        std::snprintf(ray_name, sizeof ray_name, "kelv001");
        std::filesystem::remove(path("kelv001.ray"));
        threed_ray = ray;
        threed_brief = brief;
        triangle_count = 0;
        threed_scene_start();
        threed_write_triangle(2, 2, 0, 4, 2, 0, 2, 4, -2, 1, 1, 1);
        // The trailer prints this global, so it has to be set before threed_image_end.
        triangle_count = 1;
        threed_image_end();
        return read_text(path("kelv001.ray"));
    }
};

const std::string created = "{ Created by KELVARON Ver. 20.04 }\n\n";
// Declares two layers, 0 and FRACTAL; the faces below are placed on the second.
const std::string dxf_header =
    "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n 70\n     2\n  0\nLAYER\n  2\n0\n 70\n     0\n 62\n     7\n"
    "  6\nCONTINUOUS\n  0\nLAYER\n  2\nFRACTAL\n 70\n    64\n 62\n     1\n  6\nCONTINUOUS\n  0\nENDTAB\n  0\n"
    "ENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
// The closing comment mark is part of this text in each format that has the trailer; in format 5
// it ends the comment opened by the last characters of rayshade_end.
const std::string count = "{ No. Of Triangles = 1 }*/\n\n";
const std::string rayshade_grid =
    "/* make a gridded aggregate. this size grid is fast for landscapes. */\n"
    "/* make z grid = 1 always for landscapes. */\n\ngrid 33 25 1\n";
const std::string rayshade_end =
    "end\n\n/*good landscape:*/\nscreen 640 480\neyep 0 2.1 0.8\nlookp 0 0 -0.95\nlight 1 point -2 1 1.5\n"
    "background .3 0 0\nreport verbose\n\n/*";
const std::string dkb_vertices =
    "\n      < 0.0000  0.0000 -1.0000 >\n      < 1.0000  0.0000 -1.0000 >\n      < 0.0000  1.0000  0.0000 >";
const std::string vivid_vertices =
    "\n vertex =   0.0000  0.0000 -1.0000 ;\n vertex =   1.0000  0.0000 -1.0000 ;\n vertex =   0.0000  1.0000  0.0000 ;";
const std::string raw_vertices = "\n 0.0000  0.0000 -1.0000 \n 1.0000  0.0000 -1.0000 \n 0.0000  1.0000  0.0000 ";
// Formats 4 and 5 list the vertices last to first, which turns the winding round.
const std::string reversed_vertices =
    "\n  0.0000  1.0000  0.0000 \n  1.0000  0.0000 -1.0000 \n  0.0000  0.0000 -1.0000 ";
const std::string colour = " 1.0000  0.0000  0.3333 ";
// A 3DFACE has four corners, so a triangle repeats its third vertex: groups 13, 23 and 33 equal
// 12, 22 and 32.
const std::string dxf_face =
    "  0\n3DFACE\n  8\nFRACTAL\n 62\n  1\n 10\n0\n 20\n0\n 30\n-1\n 11\n1\n 21\n0\n 31\n-1\n 12\n0\n 22\n1\n 32\n0\n"
    " 13\n0\n 23\n1\n 33\n0\n";

}  // namespace

// Every format with and without brief, against texts written from the
// formats' templates.
TEST_F(SceneTest, SevenFormatsByteForByte)
{
    struct Case {
        int16_t ray, brief;
        std::string text;
    };
    const std::string dkb_texture =
        "  TEXTURE\n      COLOR  RED 1.0000 GREEN 0.0000 BLUE 0.3333\n      AMBIENT 0.25 DIFFUSE 0.75 END_TEXTURE\n";
    const std::string dkb_head = created + "DECLARE       F_Dflt = COLOR  RED 0.8 GREEN 0.4 BLUE 0.1\n\n";
    const std::string dkb_object = " OBJECT\n  TRIANGLE " + dkb_vertices + " END_TRIANGLE \n";
    // Brief output drops the colour of the single triangle. Formats 1, 2, 4 and 5 then rely on the
    // fixed colour 0.8 0.4 0.1, format 3 has no colour at all, and format 7 is the same both ways.
    const Case cases[] = {
        {1, 0, dkb_head + dkb_object + dkb_texture + "  COLOR  F_Dflt  END_OBJECT\n" + "\n" + count},
        {1, 1, dkb_head + dkb_object + "  COLOR  F_Dflt  END_OBJECT\n" + "\n" + count},
        {2, 0,
         "//" + created + "\n" + "surf={diff=" + colour + ";}\npolygon={points=3;" + vivid_vertices + "}\n" +
             "\n\n\n//" + count},
        {2, 1, "//" + created + "surf={diff=0.8 0.4 0.1;}\n\n" + "polygon={points=3;" + vivid_vertices + "}\n" +
                   "\n\n\n//" + count},
        {3, 0, created + "\n" + colour + raw_vertices + "\n\n" + "\n" + count},
        {3, 1, created + "\n" + raw_vertices + "\n" + "\n" + count},
        {4, 0, "#" + created + "\n" + "f" + colour + "0.95 0.05 5 0 0\np 3" + reversed_vertices + "\n" + "\n\n\n#" + count},
        {4, 1, "#" + created + "f 0.8 0.4 0.1 0.95 0.05 5 0 0\n\n" + "p 3" + reversed_vertices + "\n" + "\n\n\n#" + count},
        {5, 0, "/*\n" + created + "*/\n\n" + rayshade_grid + "applysurf diffuse " + colour + "\ntriangle" +
                   reversed_vertices + "\n" + rayshade_end + count},
        {5, 1, "/*\n" + created + "*/\napplysurf diffuse 0.8 0.4 0.1\n" + rayshade_grid + "triangle" +
                   reversed_vertices + "\n" + rayshade_end + count},
        {7, 0, dxf_header + dxf_face + "  0\nENDSEC\n  0\nEOF\n"},
        {7, 1, dxf_header + dxf_face + "  0\nENDSEC\n  0\nEOF\n"},
    };
    // A header built from this value could not read 20.04, so the comparison tells the two
    // versions apart.
    release = 1950;   // the scene carries the program's version, not the image's
    for (const Case& c : cases)
        EXPECT_EQ(one_triangle(c.ray, c.brief), c.text) << "ray " << c.ray << " brief " << c.brief;
    // Globals outlive the test, so the values are put back for the next one.
    release = 2004;
    threed_ray = threed_brief = 0;
}

TEST_F(SceneTest, DegenerateTrianglesDxfColoursAndEmptyDkbRows)
{
    threed_ray = 7;
    threed_brief = 0;
    threed_scene_start();
    // Taken after the header is written, so any later growth comes from the triangle.
    const long start = std::ftell(scene_file);
    // Two equal vertices: nothing written.
    threed_write_triangle(2, 2, 0, 2, 2, 0, 2, 4, -2, 1, 1, 1);
    EXPECT_EQ(std::ftell(scene_file), start);
    // Colours outside the DXF range are held to its ends: 0 comes out as 1 and 300 as 255, not as
    // its low byte 44.
    threed_write_triangle(2, 2, 0, 4, 2, 0, 2, 4, -2, 0, 1, 1);
    threed_write_triangle(2, 2, 0, 4, 2, 0, 2, 4, -2, 300, 1, 1);
    threed_write_row_bounds(1);   // DXF: nothing
    threed_image_end();
    const std::string text = read_text(path("kelv001.ray"));
    // The trailing group 10 ties the match to a face; the header's own colour 1 is padded
    // differently and followed by group 6.
    EXPECT_NE(text.find(" 62\n  1\n 10"), std::string::npos);
    EXPECT_NE(text.find(" 62\n255\n 10"), std::string::npos);
    // The ending is 19 characters long; DXF carries no triangle count after it.
    EXPECT_EQ(text.substr(text.size() - 19), "  0\nENDSEC\n  0\nEOF\n");

    // A DKB row whose triangles were all skipped keeps its closing line
    // without the bounding block; a written row gets the widened box.
    std::snprintf(ray_name, sizeof ray_name, "dkb");
    threed_ray = 1;
    threed_brief = 1;
    threed_scene_start();
    // Each row is bracketed by a start and a bounds call. The argument 0 stands for a row without
    // triangles, 1 for the row holding one.
    threed_write_row_start();
    threed_write_row_bounds(0);
    threed_write_row_start();
    threed_write_triangle(2, 2, 0, 4, 2, 0, 2, 4, -2, 1, 1, 1);
    threed_write_row_bounds(1);
    triangle_count = 1;
    threed_image_end();
    const std::string dkb = read_text(path("dkb.ray"));
    const std::string head = created + "DECLARE       F_Dflt = COLOR  RED 0.8 GREEN 0.4 BLUE 0.1\n\n";
    // Box x 0..1 -> -0.01..1.0101, y the same, z -1..0 -> -1.01..0.0101.
    const std::string expected =
        head + "COMPOSITE\nEND_COMPOSITE\n\n" + "COMPOSITE\n" + " OBJECT\n  TRIANGLE " + dkb_vertices +
        " END_TRIANGLE \n  COLOR  F_Dflt  END_OBJECT\n" + " BOUNDED_BY\n  INTERSECTION\n" +
        "   PLANE <-1.0  0.0  0.0 >  0.010 END_PLANE\n" + "   PLANE < 1.0  0.0  0.0 >  1.010 END_PLANE\n" +
        "   PLANE < 0.0 -1.0  0.0 >  0.010 END_PLANE\n" + "   PLANE < 0.0  1.0  0.0 >  1.010 END_PLANE\n" +
        "   PLANE < 0.0  0.0 -1.0 >  1.010 END_PLANE\n" + "   PLANE < 0.0  0.0  1.0 >  0.010 END_PLANE\n" +
        "  END_INTERSECTION\n END_BOUND\n" + "END_COMPOSITE\n\n" + "\n" + count;
    // A plane facing the negative axis carries the negated minimum: x from -0.01 gives 0.010, and
    // z from -1.01 gives 1.010. Three decimals cut 1.0101 to 1.010.
    EXPECT_EQ(dkb, expected);
    threed_ray = threed_brief = 0;
}

TEST_F(SceneTest, AcrospinLineListOfATwoByTwoGrid)
{
    threed_ray = 6;
    threed_scene_start();
    // The first value is a count and the second the last index, so both describe two: rows 0 and
    // 1, columns 0 and 1. They stand in for written rows, which is why the endpoint list stays
    // empty.
    acrospin_rows = 2;
    acrospin_max_column = 1;
    triangle_count = 0;
    threed_image_end();
    const std::string text = read_text(path("kelv001.ray"));
    const std::string expected = "--" + created + "\nSet Layer 1\nSet Color 2\nEndpointList X Y Z Name\n" + "\n" +
                                 "LineList From To\n" + "R0C0 R0C1\nR0C0 R1C0\nR0C1 R1C1\nR1C0 R1C1\nR1C0 R0C1\n" +
                                 "\n\n--{ No. Of Triangles = 0 }*/\n\n";
    // The four points give five lines: two along the rows, two down the columns and the diagonal
    // from R1C0 to R0C1 that splits the cell into two triangles.
    EXPECT_EQ(text, expected);
    threed_ray = 0;
}
