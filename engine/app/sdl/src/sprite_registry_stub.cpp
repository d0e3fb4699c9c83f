// Stand-in for the sprite registry until the art pipeline's implementation (sprite_registry.cpp) is in
// the tree: it knows no sprites, so every sprite draws as the placeholder. The build picks the real one
// when it exists.
#include "engine/app/sdl/sprite_registry.h"

namespace lattice::app {

struct SpriteRegistry::Impl {};

SpriteRegistry::SpriteRegistry(SDL_Renderer*) : impl(std::make_unique<Impl>()) {}
SpriteRegistry::~SpriteRegistry() = default;
int SpriteRegistry::AddFolder(const std::filesystem::path&) {
  return 0;
}
void SpriteRegistry::AddSvgText(std::string, std::string) {}
SpriteRef SpriteRegistry::Find(std::string_view) {
  return {};
}
bool SpriteRegistry::Has(std::string_view) const {
  return false;
}
SDL_Texture* SpriteRegistry::Texture(SpriteRef, int, int) {
  return nullptr;
}

}  // namespace lattice::app
