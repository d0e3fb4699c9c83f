// The content loader and the map baker: exact numbers, the baking rules, and one clear error for each
// way a map can be broken. Each case writes a small content tree into a temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/hfsm/hfsm.h"
#include "tools/content/content_loader.h"
#include "tools/content/json_document.h"
#include "tools/content/map_baker.h"

namespace content {
namespace {

namespace fs = std::filesystem;

// A small valid content folder on disk that lives as long as the object. A test adds or overwrites
// files with Write and then calls Load, so an error it sees comes from what it wrote itself.
class ContentTree {
 public:
  ContentTree() {
    // The process id keeps test processes running at the same time apart, and the counter does the
    // same for several trees within one process.
    root = fs::temp_directory_path() /
           ("lattice-content-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
    // An earlier process with the same id may have left a folder behind, and its stray files would
    // be loaded as content.
    fs::remove_all(root);
    // Its CustomKCC component refers to the two configuration files written next, so the three
    // belong together. References are written as paths without the .json ending.
    Write("prototypes/Runner.json",
          R"({"components": {"Transform2D": {}, "Collider2D": {"Shape": {"Box": [0.35, 0.45]}},
        "Agent": {}, "Bot": {}, "PlayerLink": {},
        "CustomKCC": {"Config": "configs/Controller", "Behavior": "configs/Simple"}}})");
    Write("configs/Controller.json", R"({"kind": "CustomKCCConfig", "JumpImpulse": "2.5"})");
    Write("configs/Simple.json", R"({"kind": "Simple2DKCC"})");
    // The default Scene's Lift entity points here, so renaming this file breaks every test that
    // keeps those entities.
    Write("configs/Lift.json",
          R"({"kind": "PlatformConfig", "position1": [0, 0], "position2": [0, 4], "Velocity": 2})");
    // The scenes' BotHfsmRoot refers to this machine, which a map needs in order to bake.
    Write("bots/Idle.json", R"({"kind": "HFSMRoot", "states": [{"name": "IDLE"}]})");
  }
  ~ContentTree() { fs::remove_all(root); }

  void Write(const std::string& path, const std::string& text) {
    fs::create_directories((root / path).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // following Load. Opening truncates, so writing the same path again replaces the file.
    std::ofstream(root / path) << text;
  }
  // Reads the folder afresh on each call, which lets a test correct a file and load again.
  LoadedContent Load() const { return LoadContent(root); }

  fs::path root;
  static inline int count = 0;
};

// A sound race scene; `edit` gets the pieces before they are joined.
struct Scene {
  // The inside of the "level" object without its braces, so a test can append members with a
  // leading comma or replace the whole text.
  std::string Level = R"("MapType": "Race", "BotHfsmRoot": "bots/Idle")";
  // How many InitialSpawnPoint objects Text() generates. 20 is one for each player slot, and fewer
  // are refused unless the level gives the list itself.
  int Starts = 20;
  // Chosen to show the baking order: the checkpoint at X 30 comes before two that share X 10, and
  // there are two finish lines of which the first must win.
  std::string Objects =
      R"({"tag": "SpawnPoint", "position": [30, 1]}, {"tag": "SpawnPoint", "position": [10, 1]},
      {"tag": "SpawnPoint", "position": [10, 5]}, {"tag": "FinishLine", "position": [60, 0]},
      {"tag": "FinishLine", "position": [99, 0]})";
  std::string Colliders = R"({"name": "Ground", "Shape": {"Box": [50, 1]}, "Position": [30, -1]})";
  std::string Entities = R"({"name": "Lift", "components": {"Transform2D": {"Position": [5, 0]},
      "Collider2D": {"Shape": {"Box": [1, 0.25]}}, "MovingPlatform": {"Config": "configs/Lift"}}})";
  std::string Extra;

  // Joins the pieces as plain text with no checking, so a test can produce a broken file as easily
  // as a sound one.
  std::string Text() const {
    std::string objects;
    for (int i = 0; i < Starts; ++i) {
      // Start i stands at X 19 - i, so the starts run from 19 down to 0, and sorting them by X
      // would be noticed. Each ends in a comma because Objects follows directly. Objects may
      // therefore be empty only when Starts is 0.
      objects += R"({"name": "Start )" + std::to_string(i) +
                 R"(", "tag": "InitialSpawnPoint", "position": [)" + std::to_string(19 - i) + ", 0.5]}, ";
    }
    return R"({"scene": "Test", "level": {)" + Level + R"(}, "objects": [)" + objects + Objects +
           R"(], "colliders": [)" + Colliders + R"(], "entities": [)" + Entities + "]" + Extra + "}";
  }
};

TEST(Json, NumbersStayExactAndDuplicateKeysAndBadSyntaxAreNamed) {
  const JsonParseResult parsed = ParseJson(R"({"a": 0.1, "b": -12, "c": [1.0000152587890625]} // a comment)");
  ASSERT_TRUE(parsed.Ok) << parsed.Error;
  EXPECT_EQ(parsed.Value.Find("a")->Kind, JsonValue::Type::Decimal);
  // The number is kept as its source text and not as a double, so a later conversion to fixed
  // point starts from the exact digits.
  EXPECT_EQ(parsed.Value.Find("a")->Text, "0.1");
  EXPECT_EQ(parsed.Value.Find("b")->Integer, -12);
  EXPECT_EQ(parsed.Value.Find("c")->Items[0].Text, "1.0000152587890625");

  EXPECT_EQ(ParseJson(R"({"a": 1, "a": 2})").Error, "the key \"a\" is given twice");
  const JsonParseResult broken = ParseJson("{\n  \"a\": [1, 2,\n}");
  ASSERT_FALSE(broken.Ok);
  EXPECT_EQ(broken.Error.rfind("line 3, column 1", 0), 0u) << broken.Error;

  // A value type that frees itself recursively: deep nesting is refused before a tree is built.
  const JsonParseResult deep =
      ParseJson("{\"a\": " + std::string(200000, '[') + std::string(200000, ']') + "}");
  ASSERT_FALSE(deep.Ok);
  // The object is level 1 and the brackets start at byte 6, counted from 0. 63 of them reach level
  // 64 at byte 68, so the bracket at byte 69 is the one refused.
  EXPECT_EQ(deep.Error, "JSON nested deeper than 64 levels (byte 69)");
}

TEST(MapBaker, TheBakingRulesFillTheLayoutFromTheTaggedObjects) {
  ContentTree tree;
  Scene scene;
  scene.Level += R"(, "DisplayName": "Test Run", "Round2Eligible": false, "EliminationLeftBoundX": 7)";
  tree.Write("maps/Test.json", scene.Text());
  const LoadedContent loaded = tree.Load();
  // The streamed message is evaluated only when the assertion fails, so front() is not called on
  // an empty list.
  ASSERT_TRUE(loaded.Ok()) << loaded.Errors.front();
  // One map file yields several assets: the map under its own path and the game's layout under
  // that path plus "/layout".
  const auto* level = loaded.Assets->FindByPath<game::LevelConfig>("maps/Test/layout");
  ASSERT_NE(level, nullptr);
  ASSERT_EQ(level->InitialSpawns.size(), 20u);
  EXPECT_EQ(level->InitialSpawns[0].Position.X, lattice::Fixed::FromInt(19))
      << "in the order the scene gives them";
  EXPECT_EQ(level->InitialSpawns[19].Position.X, lattice::Fixed::FromInt(0));
  EXPECT_EQ(level->InitialSpawns[0].Position.Y.Raw, 32768);
  // Checkpoints are sorted by X, unlike the starts. The scene gives (30, 1), (10, 1), (10, 5) and
  // the layout holds (10, 1), (10, 5), (30, 1), so equal X values must keep their order.
  ASSERT_EQ(level->SpawnPoints.size(), 3u);
  EXPECT_EQ(level->SpawnPoints[0].Position,
            (lattice::FixedVec2{lattice::Fixed::FromInt(10), lattice::Fixed::FromInt(1)}))
      << "sorted by X, equal X in scene order";
  EXPECT_EQ(level->SpawnPoints[1].Position.Y, lattice::Fixed::FromInt(5));
  EXPECT_EQ(level->SpawnPoints[2].Position.X, lattice::Fixed::FromInt(30));
  EXPECT_EQ(level->FinishLinePosition.X, lattice::Fixed::FromInt(60)) << "the first finish line";
  EXPECT_EQ(level->EliminationLeftBoundX, lattice::Fixed::FromInt(7))
      << "no bound objects: the authored value stays";
  EXPECT_FALSE(level->Round2Eligible);
  EXPECT_EQ(level->DisplayName, "Test Run");

  const auto* map = loaded.Assets->FindByPath<lattice::MapAsset>("maps/Test");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->SceneName, "Test");
  // The engine's map asset reaches the game's layout through this reference, which is built from
  // the layout's path.
  EXPECT_EQ(map->UserAsset, lattice::AssetRef::FromPath("maps/Test/layout"));
  EXPECT_NE(loaded.Assets->Find<lattice::StaticColliderSet>(map->StaticColliders), nullptr);
  ASSERT_EQ(map->Entities.size(), 1u);
  ASSERT_EQ(loaded.Maps.size(), 1u);
  EXPECT_EQ(loaded.Maps[0].SceneName, "Test");
  // A map can be looked up by its asset path or by its scene name, and both lead to the same
  // entry.
  EXPECT_EQ(loaded.FindMap("maps/Test"), loaded.FindMap("Test"));
}

TEST(MapBaker, AnEliminationMapTakesItsBoundsFromTheBoundObjectsAndPositionsAreExact) {
  ContentTree tree;
  Scene scene;
  // The 99 is there to lose: the left bound object at -12.25 must replace it.
  scene.Level = R"("MapType": "Elimination", "BotHfsmRoot": "bots/Idle", "EliminationLeftBoundX": 99)";
  // A coordinate may be a JSON number or a string holding one. There is no finish line, which an
  // elimination map does not need.
  scene.Objects = R"({"tag": "SpawnPoint", "position": ["0.1", 1.3]},
      {"tag": "EliminationLeftBound", "position": [-12.25, 0]}, {"tag": "EliminationRightBound", "position": [12.5, 0]})";
  tree.Write("maps/Test.json", scene.Text());
  const LoadedContent loaded = tree.Load();
  ASSERT_TRUE(loaded.Ok()) << loaded.Errors.front();
  const auto* level = loaded.Assets->FindByPath<game::LevelConfig>("maps/Test/layout");
  // -12.25 in units of 1/65536: a quarter is 16384, and it is subtracted because the whole value
  // is negative.
  EXPECT_EQ(level->EliminationLeftBoundX.Raw, -12 * 65536 - 16384);
  EXPECT_EQ(level->EliminationRightBoundX.Raw, 12 * 65536 + 32768);
  EXPECT_EQ(level->SpawnPoints[0].Position.X.Raw, 6554) << "0.1 rounds to the nearest raw unit";
  // 1.3 * 65536 = 85196.8, which rounds to 85197, while cutting off the fraction would give 85196.
  EXPECT_EQ(level->SpawnPoints[0].Position.Y.Raw, 85197);
}

// A tag with no objects keeps what the scene's "level" gives for its field; objects replace it.
TEST(MapBaker, EachFieldComesFromItsTaggedObjectsElseFromTheLevel) {
  // The same three fields written as level values. They differ from what the objects would give,
  // and the checkpoints run from X 4 down to 2, so both their source and any sorting can be told
  // from the result.
  const std::string levelPoints = R"("InitialSpawns": [)" + [] {
    std::string list;
    for (int i = 0; i < 20; ++i)
      list += (i == 0 ? "" : ", ") + std::string("[") + std::to_string(i) + ", 2]";
    return list;
  }() + R"(], "SpawnPoints": [[4, 4], [2, 4]], "FinishLinePosition": [80, 3])";
  struct Case {
    const char* Name;
    std::string Level;
    std::string Objects;
    // 0 generates no start objects, which leaves the level's own list in force.
    int Starts;
    // Gets the baked layout after a load without errors. A failed ASSERT inside it leaves only the
    // lambda, so the loop goes on to the next case.
    std::function<void(const game::LevelConfig&)> Check;
  };
  const auto x = [](int v) { return lattice::Fixed::FromInt(v); };
  const Case cases[] = {
      {"no tagged objects: the level's lists and finish stay, in their order",
       R"("MapType": "Race", "BotHfsmRoot": "bots/Idle", )" + levelPoints, "", 0,
       [&](const game::LevelConfig& l) {
         ASSERT_EQ(l.InitialSpawns.size(), 20u);
         // Start 3 of the level's list is at X 3, while the fourth generated object would be at
         // 16.
         EXPECT_EQ(l.InitialSpawns[3].Position.X, x(3));
         ASSERT_EQ(l.SpawnPoints.size(), 2u);
         EXPECT_EQ(l.SpawnPoints[0].Position.X, x(4)) << "the level's list is not re-sorted";
         EXPECT_EQ(l.FinishLinePosition.X, x(80));
       }},
      {"objects replace the level's values",
       R"("MapType": "Race", "BotHfsmRoot": "bots/Idle", )" + levelPoints,
       R"({"tag": "SpawnPoint", "position": [9, 1]}, {"tag": "FinishLine", "position": [70, 1]})", 20,
       [&](const game::LevelConfig& l) {
         EXPECT_EQ(l.InitialSpawns[0].Position.X, x(19)) << "the scene's start objects";
         // One checkpoint and not three: the objects replace the level's list and are not added to
         // it.
         ASSERT_EQ(l.SpawnPoints.size(), 1u);
         EXPECT_EQ(l.SpawnPoints[0].Position.X, x(9));
         EXPECT_EQ(l.FinishLinePosition.X, x(70));
       }},
      {"bound objects on a race map are not baked",
       R"("MapType": "Race", "BotHfsmRoot": "bots/Idle", "EliminationLeftBoundX": 1, "EliminationRightBoundX": 2)",
       R"({"tag": "SpawnPoint", "position": [9, 1]}, {"tag": "FinishLine", "position": [70, 1]},
          {"tag": "EliminationLeftBound", "position": [-30, 0]}, {"tag": "EliminationRightBound", "position": [30, 0]})",
       20,
       [&](const game::LevelConfig& l) {
         // The bound objects at -30 and 30 have no effect here, because the map type decides
         // whether they are read.
         EXPECT_EQ(l.EliminationLeftBoundX, x(1));
         EXPECT_EQ(l.EliminationRightBoundX, x(2));
       }},
      {"an elimination map: one bound from its object, the other from the level",
       R"("MapType": "Elimination", "BotHfsmRoot": "bots/Idle", "EliminationRightBoundX": 12)",
       R"({"tag": "SpawnPoint", "position": [9, 1]}, {"tag": "EliminationLeftBound", "position": [-8, 0]})",
       20,
       [&](const game::LevelConfig& l) {
         // The choice between objects and level is made for each field on its own, so an object
         // for the left bound leaves the level's right bound in place.
         EXPECT_EQ(l.EliminationLeftBoundX, x(-8));
         EXPECT_EQ(l.EliminationRightBoundX, x(12));
       }},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case, so no file of one case can affect the next.
    ContentTree tree;
    Scene scene;
    scene.Level = c.Level;
    scene.Objects = c.Objects;
    scene.Starts = c.Starts;
    tree.Write("maps/Test.json", scene.Text());
    const LoadedContent loaded = tree.Load();
    ASSERT_TRUE(loaded.Ok()) << c.Name << ": " << loaded.Errors.front();
    const auto* level = loaded.Assets->FindByPath<game::LevelConfig>("maps/Test/layout");
    ASSERT_NE(level, nullptr) << c.Name;
    SCOPED_TRACE(c.Name);
    c.Check(*level);
  }
}

// Every broken map gives one error that names the file and the object.
TEST(MapBaker, EachBrokenMapIsRejectedWithItsMessage) {
  struct Case {
    const char* Name;
    // Damages one aspect of a sound scene before it is written. The rest has to stay valid,
    // because a second error would fail the case.
    std::function<void(Scene&)> Break;
    // Compared as a prefix, so a message may go on with further detail after this text.
    const char* Expected;
  };
  const Case cases[] = {
      {"too few start positions", [](Scene& s) { s.Starts = 12; },
       "maps/Test.json: objects: 12 InitialSpawnPoint objects: a map needs one for each of the 20 player "
       "slots"},
      {"no checkpoints", [](Scene& s) { s.Objects = R"({"tag": "FinishLine", "position": [60, 0]})"; },
       "maps/Test.json: objects: no SpawnPoint object: characters could not respawn"},
      {"a bad number is the only message",
       [](Scene& s) {
         // The exponent form 6e1 is refused although it equals 60. The object has no name, so the
         // message gives its place counted from 1: after the 20 starts it is number 21. The
         // unreadable finish line must not also be reported as missing.
         s.Objects =
             R"({"tag": "FinishLine", "position": [6e1, 0]}, {"tag": "SpawnPoint", "position": [10, 1]})";
       },
       "maps/Test.json: object 21: position: '6e1' is not a decimal number: not a fixed-point number "
       "'6e1': unexpected character"},
      {"no finish line", [](Scene& s) { s.Objects = R"({"tag": "SpawnPoint", "position": [10, 1]})"; },
       "maps/Test.json: objects: no FinishLine object on a race map"},
      {"unknown component",
       [](Scene& s) { s.Entities = R"({"name": "Lift", "components": {"MovingPlatfrom": {}}})"; },
       "maps/Test.json: entity 'Lift': MovingPlatfrom: unknown component"},
      {"unknown config reference",
       [](Scene& s) {
         s.Entities = R"({"name": "Lift", "components": {"MovingPlatform": {"Config": "configs/Lfit"}}})";
       },
       "maps/Test.json: entity 'Lift': MovingPlatform: Config: 'configs/Lfit' is not an asset of the "
       "content"},
      {"reference of the wrong kind",
       [](Scene& s) {
         // The path exists, but configs/Lift is a PlatformConfig, so a reference is checked for
         // its kind as well as for being found.
         s.Entities = R"({"name": "Lift", "components": {"SpinPlatform": {"Config": "configs/Lift"}}})";
       },
       "maps/Test.json: entity 'Lift': SpinPlatform: Config: 'configs/Lift' is a PlatformConfig, not a "
       "SpinPlatformConfig"},
      {"unknown field",
       [](Scene& s) {
         s.Entities = R"({"name": "Box", "components": {"Transform2D": {"Positon": [1, 2]}}})";
       },
       "maps/Test.json: entity 'Box': Transform2D: Positon: not a field here"},
      {"broken JSON", [](Scene& s) { s.Extra = ","; }, "maps/Test.json: line 4, column 100: syntax error"},
      {"unknown tag",
       [](Scene& s) { s.Objects += R"(, {"name": "Flag", "tag": "Finishline", "position": [1, 1]})"; },
       "maps/Test.json: object 'Flag': tag: unknown tag 'Finishline'"},
      {"bad shape",
       [](Scene& s) { s.Colliders = R"({"name": "Ground", "Shape": {"Box": [0, 1]}, "Position": [0, 0]})"; },
       "maps/Test.json: collider 'Ground': Shape: the Box cannot be used"},
      {"inexact number", [](Scene& s) { s.Colliders = R"({"name": "Ground", "Shape": {"Box": [1e3, 1]}})"; },
       "maps/Test.json: collider 'Ground': Shape: '1e3' is not a decimal number"},
      {"no bot machine", [](Scene& s) { s.Level = R"("MapType": "Race")"; },
       "maps/Test.json: level: BotHfsmRoot: a map played with bots needs the bots' state machine"},
      {"no map type", [](Scene& s) { s.Level = R"("BotHfsmRoot": "bots/Idle")"; },
       "maps/Test.json: level: MapType: a map is played as Race or Elimination"},
      {"elimination without bounds",
       [](Scene& s) {
         s.Level = R"("MapType": "Elimination", "BotHfsmRoot": "bots/Idle")";
         // The checkpoint stays so that the absent bounds are the only thing wrong.
         s.Objects = R"({"tag": "SpawnPoint", "position": [10, 1]})";
       },
       "maps/Test.json: objects: an elimination map needs an EliminationLeftBound and an "
       "EliminationRightBound object"},
      {"outside the playable area",
       [](Scene& s) { s.Objects += R"(, {"name": "Far", "tag": "SpawnPoint", "position": [5000, 1]})"; },
       "maps/Test.json: object 'Far': position: outside the playable area"},
  };
  for (const Case& c : cases) {
    ContentTree tree;
    Scene scene;
    c.Break(scene);
    tree.Write("maps/Test.json", scene.Text());
    const LoadedContent loaded = tree.Load();
    // Exactly one error: a single mistake must not set off follow-up messages. The conditional
    // keeps the failure text from reading the first error when there is none.
    ASSERT_EQ(loaded.Errors.size(), 1u) << c.Name << (loaded.Errors.empty() ? "" : ": " + loaded.Errors[0]);
    EXPECT_EQ(loaded.Errors[0].rfind(c.Expected, 0), 0u) << c.Name << ": " << loaded.Errors[0];
    // A map with an error is left out of the assets altogether, not stored half baked.
    EXPECT_EQ(loaded.Assets->FindByPath<lattice::MapAsset>("maps/Test"), nullptr) << c.Name;
  }
}

TEST(ContentLoader, ConfigurationFilesNeedAKnownKindAndReferencesToBrokenFilesAddNoSecondError) {
  ContentTree tree;
  tree.Write("configs/Odd.json", R"({"kind": "PlatformKonfig"})");
  // Well-formed JSON of a known kind, refused only because of the value's range.
  tree.Write("configs/Spin.json", R"({"kind": "SpinPlatformConfig", "Speed": -1})");
  tree.Write("configs/Broken.json", R"({"kind": "PlatformConfig", "Velocity": })");
  Scene scene;
  // The entity refers to a file that exists but cannot be parsed. Reporting the reference as
  // unknown would hide the real cause behind a second message.
  scene.Entities = R"({"name": "Lift", "components": {"MovingPlatform": {"Config": "configs/Broken"}}})";
  tree.Write("maps/Test.json", scene.Text());
  const LoadedContent loaded = tree.Load();
  // One for each bad configuration file and none for the map. They come in path order, Broken,
  // Odd, Spin, and not in the order the files were written.
  ASSERT_EQ(loaded.Errors.size(), 3u);
  EXPECT_EQ(loaded.Errors[0].rfind("configs/Broken.json: line 1", 0), 0u) << loaded.Errors[0];
  EXPECT_EQ(loaded.Errors[1].rfind("configs/Odd.json: kind: unknown kind 'PlatformKonfig'", 0), 0u)
      << loaded.Errors[1];
  EXPECT_EQ(loaded.Errors[2], "configs/Spin.json: Speed: Negative speed not allowed");
}

TEST(ContentLoader, PrototypesListTheirComponentsInKindOrderAndRefuseRuntimeOnlyOnes) {
  ContentTree tree;
  tree.Write("prototypes/Odd.json", R"({"components": {"Transform2D": {}, "HFSMAgent": {}}})");
  const LoadedContent loaded = tree.Load();
  ASSERT_EQ(loaded.Errors.size(), 1u);
  EXPECT_EQ(loaded.Errors[0].rfind("prototypes/Odd.json: HFSMAgent: cannot be authored", 0), 0u)
      << loaded.Errors[0];
  // The error in Odd.json does not keep the sound prototype beside it from loading.
  const auto* runner = loaded.Assets->FindByPath<lattice::EntityPrototype>("prototypes/Runner");
  ASSERT_NE(runner, nullptr);
  // Starts at 1 to compare neighbours. The strict comparison also rules out the same component
  // appearing twice.
  for (size_t i = 1; i < runner->Components.size(); ++i)
    EXPECT_LT(runner->Components[i - 1].Type, runner->Components[i].Type);
  EXPECT_EQ(MissingCharacterComponents(*runner), "");
  lattice::EntityPrototype bare;
  // A prototype without components is told which ones a playable character needs, in one list.
  EXPECT_EQ(MissingCharacterComponents(bare), "Transform2D, Collider2D, Agent, Bot, PlayerLink, CustomKCC");
}

TEST(ContentLoader, AStateMachineRootNamesItsStatesAndRejectsUnknownActions) {
  ContentTree tree;
  // The fault is in RUN: its decision negates an "all" with nothing in it, which is refused. The
  // nesting of the states is valid and stays the same in the corrected file below.
  tree.Write("bots/Nested.json", R"({"kind": "HFSMRoot", "initial": "MOVE", "states": [
      {"name": "IDLE", "transitions": [{"to": "MOVE"}]},
      {"name": "MOVE", "initial": "RUN"},
      {"name": "WALK", "parent": "MOVE"},
      {"name": "RUN", "parent": "MOVE", "transitions": [{"decision": {"not": {"all": []}}, "to": "IDLE"}]}]})");
  tree.Write("bots/Bad.json", R"({"kind": "HFSMRoot", "states": [{"name": "A", "actions": ["Dance"]}]})");
  const LoadedContent loaded = tree.Load();
  ASSERT_EQ(loaded.Errors.size(), 2u);
  EXPECT_EQ(loaded.Errors[0].rfind("bots/Bad.json: state 'A': actions: unknown action the text \"Dance\"", 0),
            0u)
      << loaded.Errors[0];
  EXPECT_EQ(loaded.Errors[1].rfind("bots/Nested.json: state 'RUN': decision: expected a decision name", 0),
            0u)
      << loaded.Errors[1];

  // Overwrites both files in the same folder, so the second load shows that these two faults were
  // the only ones.
  tree.Write("bots/Bad.json", R"({"kind": "HFSMRoot", "states": [{"name": "A"}]})");
  // States may be named before they are declared: IDLE leads to MOVE, and MOVE starts in RUN,
  // which comes last.
  tree.Write("bots/Nested.json", R"({"kind": "HFSMRoot", "initial": "MOVE", "states": [
      {"name": "IDLE", "transitions": [{"to": "MOVE"}]}, {"name": "MOVE", "initial": "RUN"},
      {"name": "WALK", "parent": "MOVE"}, {"name": "RUN", "parent": "MOVE"}]})");
  const LoadedContent fixed = tree.Load();
  ASSERT_TRUE(fixed.Ok()) << fixed.Errors.front();
  const auto* root = fixed.Assets->FindByPath<lattice::HFSMRoot>("bots/Nested");
  ASSERT_NE(root, nullptr);
  // The initial state MOVE has children, so LeafOf goes down through its own "initial" to RUN.
  // WALK is declared first among the children, so taking the first child would give the wrong
  // answer.
  EXPECT_EQ(root->States[static_cast<size_t>(root->LeafOf(root->InitialState))].Name, "RUN");
}

TEST(ContentLoader, TheShippedContentAndGameSettingsLoad) {
  // The environment has to name the source folder, because the test reads the real content and not
  // a temporary tree. The check below stops the test before a path is built from a null pointer.
  const char* source = std::getenv("LATTICE_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const LoadedContent loaded = LoadContent(fs::path(source) / "content");
  // Each message becomes a failure of its own without ending the test, so one run shows everything
  // wrong with the content.
  for (const std::string& line : loaded.Errors)
    ADD_FAILURE() << line;
  for (const char* scene : {"RaceMeadow", "EliminationPit", "Tutorial"})
    EXPECT_NE(loaded.FindMap(scene), nullptr) << scene;
  game::RuntimeConfig config;
  // Fills the config from the settings file and returns the problems as a list, where an empty
  // list means success.
  const auto problems = ReadMatchTemplate(fs::path(source) / "content/settings/GameSettings.json", config);
  for (const std::string& line : problems)
    ADD_FAILURE() << line;
  // The settings are read separately from the content and hold only a reference to the bot
  // prototype, so whether it leads to an asset has to be checked here.
  EXPECT_NE(loaded.Assets->Find<lattice::EntityPrototype>(config.BotPrototype), nullptr)
      << "the game settings' bot prototype is in the content";
}

}  // namespace
}  // namespace content
