// The frame of the full-screen menus opened from the main menu: the sky with its hill, a round back
// button at the top left ("<"), and the title in a white pill at the top.
#pragma once

#include <string>
#include <string_view>

#include "engine/app/tween.h"
#include "engine/app/ui/widgets.h"

namespace client {

// Adds the frame to `screen` (first, so the screen's own nodes paint over it) and returns the back button,
// named `backName`. `hillDrop`: how far below the screen's bottom the hill's centre sits.
lattice::app::ui::Button& AddMenuChrome(lattice::app::ui::Node& screen, lattice::app::TweenManager& tweens,
                                        std::string_view title, std::string backName, float hillDrop);

}  // namespace client
