// MeadowScenery: the menus' backdrop, a sky with soft clouds over two rolling hills, drawn from the UI's
// own shapes behind a screen's content. Compose moves it for an upright screen (the hills higher, the
// low clouds out of the middle column).
#pragma once

#include <vector>

#include "engine/app/ui/node.h"

namespace client {

class MeadowScenery {
 public:
  // Adds the sky, the clouds and the hills as the first children of `screen` (a full-screen node).
  explicit MeadowScenery(lattice::app::ui::Node& screen);
  void Compose(bool portrait);

 private:
  std::vector<lattice::app::ui::Node*> clouds;
  lattice::app::ui::Node* farHill = nullptr;
  lattice::app::ui::Node* hill = nullptr;
};

}  // namespace client
