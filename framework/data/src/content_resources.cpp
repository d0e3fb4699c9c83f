/*
 * Sets up the folders of the shared text resources on the first call and returns that same object
 * from then on.
 */
#include "framework/data/content_resources.h"

#include <system_error>

namespace Foundry::Proto {

lattice::TextResources& ContentResources() {
  static lattice::TextResources& resources = []() -> lattice::TextResources& {
    lattice::TextResources& shared = lattice::TextResources::Instance();
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // A failed link read skips only this folder; the other two are added regardless.
    if (!error) shared.AddFolder(program.parent_path() / "content");
    shared.AddFolder(LATTICE_BUILD_CONTENT_DIR);
    shared.AddFolder(LATTICE_SOURCE_CONTENT_DIR);
    return shared;
  }();
  return resources;
}

}  // namespace Foundry::Proto
