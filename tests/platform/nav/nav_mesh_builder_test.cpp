// The bake on its own: triangles from code in, a Detour mesh out, and a key that follows the input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <recastnavigation/DetourNavMeshQuery.h>

#include "platform/nav/nav_mesh.hpp"
#include "platform/nav/nav_mesh_builder.hpp"

using namespace engine;

namespace {

// A w x d floor at y = 0 centred on the origin, as a single quad (either winding).
NavGeometry floorQuad(float w, float d, bool flipped = false) {
    // The corners run round the quad in the order a, b, c, e, so both windings split it along the
    // diagonal a-c and cover the same area. For 10 x 10 the corners lie at -5 and 5 in x and z.
    NavGeometry g;
    const int a = g.addVertex({-w / 2, 0, -d / 2});
    const int b = g.addVertex({w / 2, 0, -d / 2});
    const int c = g.addVertex({w / 2, 0, d / 2});
    const int e = g.addVertex({-w / 2, 0, d / 2});
    // Seen from above, a, b, c runs clockwise and its right-hand normal points down. The other
    // branch swaps two corners of each triangle, so its normals point up.
    if (flipped) {
        g.addTriangle(a, b, c, NavArea::Walkable);
        g.addTriangle(a, c, e, NavArea::Walkable);
    } else {
        g.addTriangle(a, c, b, NavArea::Walkable);
        g.addTriangle(a, e, c, NavArea::Walkable);
    }
    return g;
}

// Path length between two points over the mesh (straight path), or -1 without a complete path.
float pathLength(const NavMesh& m, glm::vec3 from, glm::vec3 to) {
    dtQueryFilter filter;
    // Half sizes of the search box: 1 m sideways, 2 m up and down. A reference that is still 0
    // after the search means there was no polygon near that point.
    const float half[3] = {1, 2, 1};
    dtPolyRef a = 0, b = 0;
    float pa[3], pb[3];
    m.query()->findNearestPoly(&from.x, half, &filter, &a, pa);
    m.query()->findNearestPoly(&to.x, half, &filter, &b, pb);
    if (!a || !b) return -1;
    dtPolyRef polys[256];
    int n = 0;
    m.query()->findPath(a, b, pa, pb, &filter, polys, &n, 256);
    // findPath returns a partial path when the goal cannot be reached, and at most 256 polygons,
    // so only a last polygon equal to b proves that the path is complete.
    if (n == 0 || polys[n - 1] != b) return -1;
    float pts[3 * 64];
    int np = 0;
    // Pulls the polygon corridor tight into its corner points; the length is then summed over
    // neighbouring pairs, and a single point gives 0.
    m.query()->findStraightPath(pa, pb, polys, n, pts, nullptr, nullptr, &np, 64);
    float len = 0;
    for (int i = 1; i < np; ++i)
        len += glm::distance(glm::vec3(pts[i * 3 - 3], pts[i * 3 - 2], pts[i * 3 - 1]),
                             glm::vec3(pts[i * 3], pts[i * 3 + 1], pts[i * 3 + 2]));
    return len;
}

std::unique_ptr<NavMesh> load(const NavBakeResult& r) {
    std::string error;
    auto m = NavMesh::fromTileData(r.data, error);
    // ASSERT_TRUE needs a function that returns void, so the helper records a failure with
    // EXPECT_TRUE and still returns m.
    EXPECT_TRUE(m) << error;
    return m;
}

} // namespace

TEST(NavBake, FloorOfEitherWindingIsWalkableAndShrunkByTheRadius) {
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "clockwise from above" : "counter-clockwise from above");
        NavBakeResult r = NavMeshBuilder::build(floorQuad(10, 10, flipped), NavBakeSettings{});
        ASSERT_TRUE(r.ok()) << r.error;
        auto m = load(r);
        glm::vec3 hit;
        EXPECT_TRUE(m->SamplePosition({0, 0.5f, 0}, 1.0f, hit));
        EXPECT_NEAR(hit.y, 0.0f, 0.2f);
        // The walkable area stops agentRadius (0.5 m) short of the edge, within a cell.
        EXPECT_GE(m->boundsMin().x, -5.0f - 0.01f);
        // The shrunk edge lies near 5 - 0.5 = 4.5. The point 4.4 is inside it, while a search of
        // 0.1 from 4.9 reaches back only to 4.8 and must find nothing.
        EXPECT_TRUE(m->SamplePosition({4.4f, 0, 0}, 0.05f, hit));
        EXPECT_FALSE(m->SamplePosition({4.9f, 0, 0}, 0.1f, hit));
    }
}

TEST(NavBake, ObstacleTrianglesBlockAndAreNotStoodOn) {
    // A wall across the floor with a gap at one end: the way round is longer than the straight line.
    NavGeometry g = floorQuad(20, 20);
    // The box is given by centre and half sizes: 2 m high, 0.4 m thick, and leaving the floor free
    // from x = 6 to its edge at 10.
    g.addBox({-2, 1, 0}, {8, 1, 0.2f}, glm::mat4(1.0f), NavArea::NotWalkable); // x from -10 to 6
    auto m = load(NavMeshBuilder::build(g, NavBakeSettings{}));
    const float around = pathLength(*m, {-5, 0, -5}, {-5, 0, 5});
    // Each leg to the wall's end is 11 m across and 5 m forward, about 12.1 m, so the bound is
    // about 23.2 m. The straight line would be 10 m.
    EXPECT_GT(around, 2 * std::hypot(11.0f, 5.0f) - 1.0f); // via the gap at x > 6
    glm::vec3 hit;
    EXPECT_FALSE(m->SamplePosition({-2, 2.0f, 0}, 0.3f, hit)); // nothing on the wall's top

    // The same box as walkable ground instead: its top is a platform, reachable only by its own polys.
    NavGeometry step = floorQuad(20, 20);
    step.addBox({0, 0.15f, 0}, {3, 0.15f, 3}, glm::mat4(1.0f), NavArea::Walkable); // 0.3 m step
    auto sm = load(NavMeshBuilder::build(step, NavBakeSettings{}));
    glm::vec3 ground, top;
    ASSERT_TRUE(sm->SamplePosition({-8, 0, 0}, 0.5f, ground));
    ASSERT_TRUE(sm->SamplePosition({0, 0.3f, 0}, 0.5f, top));
    EXPECT_NEAR(top.y - ground.y, 0.3f, 0.11f);                 // heights are kept to about a cell
    // The straight distance is 8 m and pathLength gives -1 without a path, so passing 7 shows that
    // floor and platform are connected.
    EXPECT_GT(pathLength(*sm, {-8, 0, 0}, {0, 0.3f, 0}), 7.0f); // the 0.3 m step is climbable
}

TEST(NavBake, BadInputIsReportedNotBaked) {
    struct Case {
        const char* name;
        NavGeometry geometry;
        NavBakeSettings settings;
        const char* error;
    };
    // The quad has four vertices, six indices and two area entries; each of the next three
    // geometries breaks just one of these arrays.
    NavGeometry badIndex = floorQuad(4, 4);
    badIndex.indices[2] = 99;
    NavGeometry nan = floorQuad(4, 4);
    nan.vertices[1] = std::numeric_limits<float>::quiet_NaN();
    NavGeometry mismatched = floorQuad(4, 4);
    mismatched.areas.pop_back();
    NavGeometry walls;
    walls.addBox({0, 1, 0}, {2, 1, 2}, glm::mat4(1.0f), NavArea::NotWalkable);
    NavBakeSettings radius;
    radius.agentRadius = 0;
    NavBakeSettings slope;
    slope.agentMaxSlope = 90;
    NavBakeSettings cell;
    cell.cellSize = 0.001f;
    NavBakeSettings tooFine;
    // 0.01 is the smallest cellSize allowed, so this case passes that check and has to be refused
    // for the size of its grid.
    tooFine.cellSize = 0.01f; // 1 km at 1 cm: 10^10 cells
    NavBakeSettings wide;
    // No point of a 4 m floor is more than 2 m from an edge, so a 3 m radius leaves nothing.
    wide.agentRadius = 3; // erodes the whole 4 m floor
    Case cases[] = {
        {"index out of range", badIndex, {}, "a triangle index is out of range"},
        {"NaN vertex", nan, {}, "a vertex coordinate is not finite"},
        {"areas and indices differ", mismatched, {}, "index count does not match 3 per area entry"},
        {"nothing walkable", walls, {}, "no walkable triangle"},
        {"empty", NavGeometry{}, {}, "no walkable triangle"},
        {"zero radius", floorQuad(4, 4), radius, "agentRadius must be > 0"},
        {"vertical slope", floorQuad(4, 4), slope, "agentMaxSlope must be in [0, 90)"},
        {"tiny cells", floorQuad(4, 4), cell, "cellSize must be >= 0.01"},
        {"grid too large", floorQuad(1000, 1000), tooFine, "raise cellSize"},
        {"eroded away", floorQuad(4, 4), wide, "no walkable area is left"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        NavBakeResult r = NavMeshBuilder::build(c.geometry, c.settings);
        EXPECT_FALSE(r.ok());
        // Only a part of the message has to match; the full text is printed when that part is
        // absent.
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
}

TEST(NavBake, CacheKeyFollowsGeometryAndSettings) {
    const NavGeometry g = floorQuad(10, 10);
    const NavBakeSettings s;
    const uint64_t key = NavMeshBuilder::cacheKey(g, s);
    // Built from separate objects with equal contents, so the key may depend on values only, not
    // on addresses or on earlier calls.
    EXPECT_EQ(key, NavMeshBuilder::cacheKey(floorQuad(10, 10), NavBakeSettings{}));

    NavGeometry moved = g;
    moved.vertices[0] += 0.001f;
    NavGeometry otherArea = g;
    otherArea.areas[0] = static_cast<uint8_t>(NavArea::NotWalkable);
    NavGeometry otherOrder = g;
    // Turns the first triangle over without touching its vertices: the key follows the order of
    // the indices, not just the shape they cover.
    std::swap(otherOrder.indices[1], otherOrder.indices[2]);
    NavBakeSettings radius = s;
    radius.agentRadius = 0.6f;
    NavBakeSettings height = s;
    height.agentHeight = 1.8f;
    NavBakeSettings climb = s;
    climb.agentMaxClimb = 0.3f;
    NavBakeSettings slope = s;
    slope.agentMaxSlope = 40;
    NavBakeSettings cell = s;
    cell.cellSize = 0.25f;
    NavBakeSettings cellH = s;
    cellH.cellHeight = 0.2f;
    // Each variant differs from the base in one value, so an input left out of the key would show
    // up here as a key equal to the base.
    const uint64_t others[] = {
        NavMeshBuilder::cacheKey(moved, s),      NavMeshBuilder::cacheKey(otherArea, s),
        NavMeshBuilder::cacheKey(otherOrder, s), NavMeshBuilder::cacheKey(g, radius),
        NavMeshBuilder::cacheKey(g, height),     NavMeshBuilder::cacheKey(g, climb),
        NavMeshBuilder::cacheKey(g, slope),      NavMeshBuilder::cacheKey(g, cell),
        NavMeshBuilder::cacheKey(g, cellH),
    };
    // The nine keys are also compared with each other, 36 pairs, so that two different changes
    // cannot end up sharing one cache entry.
    for (size_t i = 0; i < std::size(others); ++i) {
        EXPECT_NE(others[i], key) << "change " << i;
        for (size_t j = i + 1; j < std::size(others); ++j)
            EXPECT_NE(others[i], others[j]) << i << " vs " << j;
    }
}

TEST(NavBake, TileDataThatDoesNotMatchItsHeaderIsRefused) {
    NavBakeResult r = NavMeshBuilder::build(floorQuad(10, 10), NavBakeSettings{});
    ASSERT_TRUE(r.ok());
    std::string error;
    // Only the tail is missing: the header at the front is whole, so the length itself has to give
    // the damage away.
    std::vector<uint8_t> truncated(r.data.begin(), r.data.end() - 4);
    EXPECT_FALSE(NavMesh::fromTileData(truncated, error));
    std::vector<uint8_t> badMagic = r.data;
    // Flipping all eight bits is certain to change the byte. The copy keeps r.data intact for the
    // last check.
    badMagic[0] ^= 0xff;
    EXPECT_FALSE(NavMesh::fromTileData(badMagic, error));
    EXPECT_FALSE(NavMesh::fromTileData({}, error));
    // The untouched bytes still load, so the refusals above come from the damage and not from the
    // data as baked.
    EXPECT_TRUE(NavMesh::fromTileData(r.data, error)) << error;
}
