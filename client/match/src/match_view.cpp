#include "client/match/match_view.h"

namespace client {

MatchView::MatchView(const lattice::app::InputState& input) : UIScreen<MatchView>("MatchView") {
  StartEnabled = true;
  Stretch();
  controls = &Emplace<MobileInput>(input);
}

}  // namespace client
