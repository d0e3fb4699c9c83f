/*
 * Builds a small folder tree on disk and loads text from it by name without extension, to check
 * which folder wins when two hold the same name and that names pointing outside the added folders
 * give nullopt.
 */
#include "engine/app/text_resources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace lattice {
namespace {

TEST(TextResources, EarlierFoldersWinAndNamesCannotLeaveTheirFolder) {
  std::string pattern = (std::filesystem::temp_directory_path() / "resources-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer.
  const std::filesystem::path root = mkdtemp(pattern.data());
  std::filesystem::create_directories(root / "build" / "settings");
  std::filesystem::create_directories(root / "source" / "settings");
  std::ofstream(root / "build" / "settings" / "Env.json") << "built";
  std::ofstream(root / "source" / "settings" / "Env.json") << "authored";
  std::ofstream(root / "source" / "Notes.txt") << "notes";
  // Lies beside the two resource folders, and so inside neither.
  std::ofstream(root / "secret") << "outside";

  TextResources resources;
  resources.AddFolder(root / "build");
  resources.AddFolder(root / "source");
  EXPECT_EQ(resources.Load("settings/Env"), "built");
  EXPECT_EQ(resources.Load("Notes"), "notes");
  EXPECT_EQ(resources.Load("Missing"), std::nullopt);
  EXPECT_EQ(resources.Load("../secret"), std::nullopt);
  EXPECT_EQ(resources.Load((root / "secret").string()), std::nullopt);
  EXPECT_EQ(resources.Load(""), std::nullopt);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace lattice
