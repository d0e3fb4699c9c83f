// TextResources: the text files packaged with the app (JSON content), found by resource name in an
// ordered list of folders. The name "ProtoData" finds "ProtoData.json" (or ".txt", or the bare name) in
// the first folder that has it, so a folder earlier in the list overrides a later one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lattice {

class TextResources {
 public:
  // The process-wide resources: first the folders listed in LATTICE_CONTENT_DIR (separated by ':'),
  // then those the app adds.
  static TextResources& Instance();

  void AddFolder(std::filesystem::path folder);
  void ClearFolders();
  const std::vector<std::filesystem::path>& Folders() const { return folders; }

  // The file a resource name resolves to, or none. Names are relative ('/'-separated) and may not
  // leave their folder: absolute names and ".." parts find nothing.
  std::optional<std::filesystem::path> Locate(std::string_view name) const;
  // The text of a resource, or none when it does not exist or cannot be read.
  std::optional<std::string> Load(std::string_view name) const;

 private:
  std::vector<std::filesystem::path> folders;
};

// Reads a whole file; none when it cannot be read.
std::optional<std::string> ReadTextFile(const std::filesystem::path& file);

}  // namespace lattice
