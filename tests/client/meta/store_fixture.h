// A preference store in a fresh temporary folder, made the current store for the test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "engine/app/preference_store.h"

namespace client {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "client-meta-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    Reopen();
  }
  void TearDown() override {
    lattice::PreferenceStore::SetCurrent(nullptr);
    store.reset();
    std::filesystem::remove_all(folder);
  }
  // Closes the store (flushing it) and opens the file again.
  void Reopen() {
    store.reset();
    store = lattice::PreferenceStore::Open(folder / lattice::PreferenceStore::FILE_NAME);
    ASSERT_TRUE(store);
    lattice::PreferenceStore::SetCurrent(store.get());
  }

  std::filesystem::path folder;
  std::unique_ptr<lattice::PreferenceStore> store;
};

}  // namespace client
