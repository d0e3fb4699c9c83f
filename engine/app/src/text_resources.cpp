/*
 * Finds text files by a short name in an ordered list of folders and reads them whole. Instance
 * fills its list from LATTICE_CONTENT_DIR on first use; AddFolder appends further folders, which
 * are searched last. Load joins Locate, which picks the path, with ReadTextFile, and a miss or a
 * failed open comes back as nullopt.
 */
#include "engine/app/text_resources.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lattice {

TextResources& TextResources::Instance() {
  static TextResources instance = [] {
    TextResources resources;
    if (const char* list = std::getenv("LATTICE_CONTENT_DIR"); list != nullptr) {
      std::string_view rest(list);
      while (!rest.empty()) {
        const size_t colon = rest.find(':');
        // Without a colon the whole rest is taken. "a::b" gives a and b, as the empty piece is
        // skipped.
        std::string_view folder = rest.substr(0, colon);
        if (!folder.empty()) resources.AddFolder(std::filesystem::path(folder));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
      }
    }
    return resources;
  }();
  return instance;
}

void TextResources::AddFolder(std::filesystem::path folder) {
  folders.push_back(std::move(folder));
}

void TextResources::ClearFolders() {
  folders.clear();
}

std::optional<std::filesystem::path> TextResources::Locate(std::string_view name) const {
  const std::filesystem::path relative{std::string(name)};
  if (name.empty() || relative.is_absolute() || relative.has_root_name()) return std::nullopt;
  // Compares whole path parts: "ui/../menu" is refused, while "a..b" is an ordinary name.
  for (const auto& part : relative) {
    if (part == "..") return std::nullopt;
  }
  // Folder order outranks extension: a .txt in the first folder wins over a .json in the second.
  for (const auto& folder : folders) {
    for (const char* extension : {".json", ".txt", ""}) {
      std::filesystem::path candidate = folder / relative;
      // Appends rather than replaces, so "menu.json" is first tried as "menu.json.json" and is
      // found by the empty extension.
      candidate += extension;
      std::error_code error;
      if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
  }
  return std::nullopt;
}

std::optional<std::string> TextResources::Load(std::string_view name) const {
  std::optional<std::filesystem::path> file = Locate(name);
  if (!file) return std::nullopt;
  return ReadTextFile(*file);
}

std::optional<std::string> ReadTextFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

}  // namespace lattice
