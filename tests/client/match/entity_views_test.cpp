/*
 * Plays a real local match on RaceMeadow and checks the character views built from its frames.
 * Each step advances the session one tick, then gives the layer the verified and the predicted
 * frame, so the views never lag behind the simulation. Entities the layer reports as bound collect
 * in a list, read at the end of the match test. The interpolation test needs no session and works
 * on a bare view.
 */
#include "client/match/entity_views.h"

#include <gtest/gtest.h>

#include "client/match/match_session.h"
#include "simulation/model/model.h"
#include "tools/content/content_loader.h"

namespace client {
namespace {

struct EntityViewsFixture : ::testing::Test {
  void SetUp() override {
    loaded = content::LoadContent(LATTICE_TEST_CONTENT);
    ASSERT_TRUE(loaded.Ok());
    content::ReadMatchTemplate(std::string(LATTICE_TEST_CONTENT) + "/settings/GameSettings.json", config);
    std::string error;
    LocalMatchSetup setup{{"RaceMeadow"}, 3};
    setup.SkinId = "BlueBlob";
    session = LocalMatchSession::Create(loaded, config, setup, &error);
    ASSERT_TRUE(session) << error;
    layer.SetCatalogue({{"RedBlob", 2, 4, 1, 1}, {"BlueBlob", 2, 4, 1, 1}, {"GreenBlob", 2, 4, 1, 1}});
    // Set before the first Update, since a binding reported earlier would be missing from the list
    // and the count of one would fail.
    layer.OnBound = [&](CharacterView& view) { boundLocal.push_back(view.Entity); };
  }
  void Step(int ticks) {
    for (int i = 0; i < ticks; ++i) {
      ASSERT_TRUE(session->StepOnce());
      lattice::SimFrame verified = session->Runner()->View(false);
      lattice::SimFrame predicted = session->Runner()->View(true);
      layer.Update(&verified, predicted, 1.0f / 60);
    }
  }

  content::LoadedContent loaded;
  game::RuntimeConfig config;
  std::unique_ptr<LocalMatchSession> session;
  EntityViewLayer layer;
  std::vector<lattice::EntityHandle> boundLocal;
};

TEST_F(EntityViewsFixture, AViewPerAgentTheLocalOneBoundOnceWithItsSkin) {
  Step(240);
  lattice::SimFrame predicted = session->Runner()->View(true);
  size_t agents = 0;
  auto filter = predicted.MakeFilter<game::Agent>(false);
  lattice::EntityHandle entity;
  game::Agent* agent;
  while (filter.Next(entity, agent)) {
    ++agents;
    CharacterView* view = layer.Find(entity);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->Bound);
    EXPECT_TRUE(view->Animation.SkinSetup());
    EXPECT_FALSE(view->Animation.SkinId().empty());
    if (view->Local) {
      EXPECT_EQ(view->Animation.SkinId(), "BlueBlob");
      EXPECT_TRUE(view->PointerArrowShown);
      EXPECT_EQ(view->NickName, "You");
    } else {
      EXPECT_FALSE(view->PointerArrowShown);
      EXPECT_FALSE(view->NickName.empty()) << "bots carry their own names";
    }
  }
  EXPECT_EQ(agents, 20u);
  // Every agent was found in the layer above, so equal sizes also prove that no view is left over
  // without an agent.
  EXPECT_EQ(layer.Views().size(), agents);
  ASSERT_EQ(boundLocal.size(), 1u) << "the camera attaches once, to the local character";
  EXPECT_EQ(layer.LocalPlayerEntity(), boundLocal.front());
}

TEST(CharacterView, PositionInterpolatesBetweenTheLastTwoTicks) {
  CharacterView view;
  view.Previous = {1, 2};
  view.Current = {2, 4};
  // Halfway from 1 to 2 is 1.5 and from 2 to 4 is 3; a fraction of 1 gives the current tick
  // itself.
  EXPECT_FLOAT_EQ(view.Position(0.5f).X, 1.5f);
  EXPECT_FLOAT_EQ(view.Position(0.5f).Y, 3);
  EXPECT_FLOAT_EQ(view.Position(1).X, 2);
}

}  // namespace
}  // namespace client
