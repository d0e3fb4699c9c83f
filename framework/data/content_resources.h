// The packaged text resources of the game: the folders of engine/app's TextResources, with the game's
// default folders added on first use. In order: LATTICE_CONTENT_DIR, a "content" folder beside the
// program, the build's generated content (environment settings), then the source tree's content/.
#pragma once

#include "engine/app/text_resources.h"

namespace Foundry::Proto {

lattice::TextResources& ContentResources();

}  // namespace Foundry::Proto
