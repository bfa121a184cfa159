// The mini-map kit: icon placement as a pure function of poses and map settings, the live icon list of
// a map, and the immediate removal of one marker's icon.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/ui/minimap.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

constexpr glm::vec2 kScreen{1280.0f, 720.0f};

TEST(MiniMapMaths, PlacesIconsByOffsetTurnAndEdge) {
    // 200 px for 50 m: 4 px per metre; the rect's centre (200, 200) shows the world point (10, 20).
    MiniMapView view;
    view.rect = {100, 100, 200, 200};
    view.centre = {10, 20};
    view.worldSize = 50;
    view.scale = 1.5f;
    const glm::vec3 north{0, 0, 1}, east{1, 0, 0};
    struct Case {
        const char* name;
        float yaw;
        bool clamp;
        glm::vec3 position;
        glm::vec3 forward;
        bool placed;
        glm::vec2 at;
        bool onEdge;
        float rotation;
    };
    const Case cases[] = {
        {"at the centre", 0, false, {10, 0, 20}, north, true, {200, 200}, false, 0},
        {"height does not matter", 0, false, {10, 35, 20}, north, true, {200, 200}, false, 0},
        {"5 m east is right", 0, false, {15, 0, 20}, east, true, {220, 200}, false, 90},
        {"5 m north is up", 0, false, {10, 0, 25}, north, true, {200, 220}, false, 0},
        {"south-west corner", 0, false, {-15, 0, -5}, -east, true, {100, 100}, false, -90},
        {"30 m east is off the map", 0, false, {40, 0, 20}, north, false, {}, false, 0},
        {"30 m east pinned inside the edge", 0, true, {40, 0, 20}, north, true, {292.5f, 200}, true, 0},
        {"far north-east pinned on its line", 0, true, {70, 0, 50}, north, true, {292.5f, 246.25f}, true, 0},
        // The centre faces east (yaw 90): east is up, north is left, and an east-facing icon points up.
        {"turned map: east is up", 90, false, {15, 0, 20}, east, true, {200, 220}, false, 0},
        {"turned map: north is left", 90, false, {10, 0, 25}, north, true, {180, 200}, false, -90},
    };
    for (const Case& c : cases) {
        view.yawDegrees = c.yaw;
        view.clampToEdge = c.clamp;
        MiniMapIcon icon;
        const bool placed = MiniMap::place(view, c.position, c.forward, 10, true, icon);
        ASSERT_EQ(placed, c.placed) << c.name;
        if (!placed) continue;
        EXPECT_NEAR(icon.position.x, c.at.x, 1e-3f) << c.name;
        EXPECT_NEAR(icon.position.y, c.at.y, 1e-3f) << c.name;
        EXPECT_EQ(icon.onEdge, c.onEdge) << c.name;
        EXPECT_NEAR(icon.rotationDegrees, c.rotation, 1e-3f) << c.name;
        EXPECT_FLOAT_EQ(icon.size, 15.0f) << c.name << ": size x canvas scale";
    }
    MiniMapIcon icon;
    ASSERT_TRUE(MiniMap::place(view, {15, 0, 20}, east, 10, false, icon));
    EXPECT_EQ(icon.rotationDegrees, 0.0f) << "an icon that does not rotate stays upright";
    view.worldSize = 0;
    EXPECT_FALSE(MiniMap::place(view, {10, 0, 20}, north, 10, false, icon)) << "no world size";
    view.worldSize = 50;
    view.rect.width = 0;
    EXPECT_FALSE(MiniMap::place(view, {10, 0, 20}, north, 10, false, icon)) << "no rect";
}

// Removes its own marker's icon in the frame's Update, as a dying zombie does.
struct Dier : Component {
    int dieOnFrame = -1;
    void Update() override {
        if (static_cast<int>(Time::frameCount()) == dieOnFrame) GetComponent<MiniMapMarker>()->RemoveIcon();
    }
};

// Reads the map in LateUpdate, after every Update of the frame.
struct MapReader : Component {
    MiniMap* map = nullptr;
    std::vector<std::vector<std::string>> frames; // names of the marked objects shown, per frame
    std::vector<MiniMapIcon> scratch;
    void LateUpdate() override {
        map->icons(kScreen, scratch);
        std::vector<std::string> names;
        for (const MiniMapIcon& i : scratch)
            names.push_back(i.marker->gameObject().name);
        std::sort(names.begin(), names.end());
        frames.push_back(names);
    }
};

class MiniMapTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerType<Dier>("Dier");
        registerType<MapReader>("MapReader");
    }
    std::string load(const std::string& text, const std::string& file = "scenes/map.json") {
        std::string err;
        SceneManager::registerScene("Map", [text, file](Scene&, std::string& e) {
            return SceneLoader::loadScene(nlohmann::json::parse(text), file, e);
        });
        SceneManager::LoadSceneNow("Map", &err);
        return err;
    }
    // A 200x200 map at the bottom-left corner (centre (150, 150)) showing 100 m around the player, and
    // three marked zombies.
    void level() {
        ASSERT_EQ(load(R"({"objects": [
          {"id": "player", "name": "Player", "position": [0, 0, 0],
           "components": [{"type": "MiniMapMarker", "size": 16, "rotateWithObject": true}]},
          {"name": "Z1", "position": [10, 0, 0], "components": [{"type": "MiniMapMarker"}, {"type": "Dier"}]},
          {"name": "Z2", "position": [0, 0, -20], "components": [{"type": "MiniMapMarker"}, {"type": "Dier"}]},
          {"name": "Z3", "position": [0, 0, 500], "components": [{"type": "MiniMapMarker"}, {"type": "Dier"}]},
          {"name": "Canvas", "components": [{"type": "Canvas"},
             {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
           "children": [{"name": "Map", "components": [
             {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [150, 150],
              "sizeDelta": [200, 200]},
             {"type": "MiniMap", "worldSize": 100, "centre": "#player"},
             {"type": "MapReader"}]}]}]})"),
                  "");
        map = GameObject::Find("Canvas/Map")->GetComponent<MiniMap>();
        map->GetComponent<MapReader>()->map = map;
    }
    std::vector<MiniMapIcon> iconsNow() const {
        std::vector<MiniMapIcon> out;
        map->icons(kScreen, out);
        return out;
    }
    static const MiniMapIcon* iconOf(const std::vector<MiniMapIcon>& icons, const char* name) {
        for (const MiniMapIcon& i : icons)
            if (i.marker->gameObject().name == name) return &i;
        return nullptr;
    }
    MiniMap* map = nullptr;
};

TEST_F(MiniMapTest, IconsFollowTheMarkedObjectsAndTheCentre) {
    level();
    auto icons = iconsNow();
    ASSERT_EQ(icons.size(), 3u) << "Z3 is 500 m away: off the map";
    EXPECT_EQ(iconOf(icons, "Player")->position, glm::vec2(150, 150));
    EXPECT_EQ(iconOf(icons, "Z1")->position, glm::vec2(170, 150)); // 2 px per metre
    EXPECT_EQ(iconOf(icons, "Z2")->position, glm::vec2(150, 110));
    EXPECT_FLOAT_EQ(iconOf(icons, "Player")->size, 16.0f);

    // The player walks 10 m east and turns to face east; the map follows and, turned, puts east up.
    GameObject& player = *GameObject::Find("Player");
    player.transform().setPosition({10, 0, 0});
    player.transform().setEulerAngles({0, 90, 0});
    icons = iconsNow();
    EXPECT_EQ(iconOf(icons, "Z1")->position, glm::vec2(150, 150)) << "Z1 is where the player is";
    EXPECT_NEAR(iconOf(icons, "Player")->rotationDegrees, 90.0f, 1e-3f);
    map->rotateWithCentre = true;
    icons = iconsNow();
    // Z2 is 20 m south and 10 m west of the player, who faces east: to the right and behind.
    EXPECT_NEAR(iconOf(icons, "Z2")->position.x, 190.0f, 1e-3f);
    EXPECT_NEAR(iconOf(icons, "Z2")->position.y, 130.0f, 1e-3f);
    EXPECT_NEAR(iconOf(icons, "Player")->rotationDegrees, 0.0f, 1e-3f) << "the player's arrow points up";

    // Without a centre object the map shows worldCentre; on a larger screen it scales with its canvas.
    map->centre = nullptr;
    map->worldCentre = {0, -20};
    map->rotateWithCentre = false;
    map->clampToEdge = true;
    icons.clear();
    map->icons(kScreen * 2.0f, icons);
    ASSERT_EQ(icons.size(), 4u);
    EXPECT_EQ(iconOf(icons, "Z2")->position, glm::vec2(300, 300));
    EXPECT_EQ(iconOf(icons, "Z3")->position, glm::vec2(300, 488)) << "pinned inside the top edge";
    EXPECT_TRUE(iconOf(icons, "Z3")->onEdge);
    EXPECT_FLOAT_EQ(iconOf(icons, "Player")->size, 32.0f);

    // Inactive or disabled markers are not shown; the list is dense.
    GameObject::Find("Z1")->SetActive(false);
    GameObject::Find("Z2")->GetComponent<MiniMapMarker>()->setEnabled(false);
    EXPECT_EQ(MiniMapMarker::shown().size(), 2u);
    EXPECT_EQ(iconsNow().size(), 2u);
}

// The zombie's death step removes its icon: gone from the map on that very frame, the others and the
// body stay.
TEST_F(MiniMapTest, RemovingOneMarkersIconTakesItOffOnTheSameFrame) {
    level();
    auto* reader = map->GetComponent<MapReader>();
    GameObject& z1 = *GameObject::Find("Z1");
    z1.GetComponent<Dier>()->dieOnFrame = static_cast<int>(Time::frameCount()) + 2;
    frames(3);
    ASSERT_EQ(reader->frames.size(), 3u);
    const std::vector<std::string> all{"Player", "Z1", "Z2"}, rest{"Player", "Z2"};
    EXPECT_EQ(reader->frames[0], all);
    EXPECT_EQ(reader->frames[1], rest) << "gone on the frame of the call";
    EXPECT_EQ(reader->frames[2], rest);
    EXPECT_TRUE(z1.activeInHierarchy()) << "the body stays";
    auto* marker = z1.GetComponent<MiniMapMarker>();
    EXPECT_TRUE(marker->iconRemoved());
    EXPECT_FALSE(marker->hasIcon());

    // Removing again, or reactivating the object, changes nothing; ShowIcon brings it back.
    marker->RemoveIcon();
    z1.SetActive(false);
    z1.SetActive(true);
    EXPECT_EQ(iconsNow().size(), 2u);
    EXPECT_EQ(MiniMapMarker::shown().size(), 3u) << "Z3 is still on the list, off the map";
    marker->ShowIcon();
    EXPECT_EQ(iconsNow().size(), 3u);
    // Removal is callable by name, as a scene event or SendMessage would call it.
    EXPECT_TRUE(z1.SendMessage("RemoveIcon", true));
    EXPECT_EQ(iconsNow().size(), 2u);
    // A destroyed marker leaves the list at once too.
    DestroyImmediate(GameObject::Find("Z2"));
    EXPECT_EQ(iconsNow().size(), 1u);
}

TEST_F(MiniMapTest, ReusedIconListAllocatesNothingFrameToFrame) {
    level();
    std::vector<MiniMapIcon> out;
    map->icons(kScreen, out);
    const MiniMapIcon* data = out.data();
    const size_t capacity = out.capacity();
    for (int i = 0; i < 10; ++i) {
        GameObject::Find("Z1")->transform().setPosition({static_cast<float>(i), 0, 0});
        map->icons(kScreen, out);
        EXPECT_EQ(out.data(), data);
        EXPECT_EQ(out.capacity(), capacity);
    }
}

TEST_F(MiniMapTest, FieldsLoadSaveAndBadValuesAreRefusedWithWhere) {
    ASSERT_EQ(load(R"({"objects": [
        {"id": "p", "name": "P", "components": [{"type": "MiniMapMarker", "color": [1, 0, 0, 1], "size": 20,
          "rotateWithObject": true}]},
        {"name": "M", "components": [{"type": "RectTransform"}, {"type": "MiniMap", "worldSize": 80,
          "centre": "#p", "worldCentre": [3, 4], "rotateWithCentre": true, "clampToEdge": true}]}]})"),
              "");
    const nlohmann::json saved = SceneLoader::saveScene(*SceneManager::GetActiveScene());
    ASSERT_EQ(load(saved.dump()), "") << saved.dump(2);
    EXPECT_EQ(SceneLoader::saveScene(*SceneManager::GetActiveScene()), saved);
    auto* marker = GameObject::Find("P")->GetComponent<MiniMapMarker>();
    auto* m = GameObject::Find("M")->GetComponent<MiniMap>();
    EXPECT_EQ(marker->color, glm::vec4(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(marker->size, 20.0f);
    EXPECT_TRUE(marker->rotateWithObject);
    EXPECT_FLOAT_EQ(m->worldSize, 80.0f);
    EXPECT_EQ(m->centre.get(), &marker->gameObject());
    EXPECT_EQ(m->worldCentre, glm::vec2(3, 4));
    EXPECT_TRUE(m->rotateWithCentre);
    EXPECT_TRUE(m->clampToEdge);

    struct Bad {
        const char* component;
        const char* message;
    };
    const Bad bad[] = {
        {R"({"type": "MiniMap", "worldSize": 0})",
         "/objects/0/components/0/worldSize: expected a world size in metres above 0, got 0"},
        {R"({"type": "MiniMap", "centre": "#nobody"})",
         "/objects/0/components/0/centre: dangling reference \"#nobody\""},
        {R"({"type": "MiniMap", "worldCentre": [1, 2, 3]})",
         "/objects/0/components/0/worldCentre: expected an array of 2 numbers, got [1,2,3]"},
        {R"({"type": "MiniMapMarker", "size": -4})",
         "/objects/0/components/0/size: expected an icon size in pixels from 0 to 4096, got -4"},
        {R"({"type": "MiniMapMarker", "icon": "ui/none.png"})",
         "/objects/0/components/0/icon: expected an existing sprite file"},
        {R"({"type": "MiniMapMarker", "color": [1, 0, 0]})",
         "/objects/0/components/0/color: expected an array of 4 numbers, got [1,0,0]"},
    };
    for (const Bad& b : bad) {
        const std::string err = load(std::string(R"({"objects": [{"components": [)") + b.component + "]}]}");
        EXPECT_NE(err.find(std::string("scenes/map.json: ") + b.message), std::string::npos)
            << b.component << "\n got: " << err;
    }
}

} // namespace
