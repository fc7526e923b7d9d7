// The loaded plug-in library with PROGRAMDATA pointing into a fresh temporary folder, so that
// the preset folder is "<temporary>/Vesk Audio/Nivora/Presets".
#pragma once

#include "temp_folder.h"
#include "tests/host/test_host.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace nivora::testing {

// Base for the preset tests: each test sees PROGRAMDATA pointing at its own temporary folder, and
// the variable is put back afterwards.
class PresetFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // previous_ stays empty when the variable was unset, so TearDown can unset it rather than
        // set it to an empty string.
        if (const char* old = std::getenv("PROGRAMDATA")) previous_ = old;
        ::setenv("PROGRAMDATA", temp.path().c_str(), 1);
    }
    void TearDown() override {
        // The environment is process-wide, so without this restore the next test would inherit a
        // folder that no longer exists.
        if (previous_) {
            ::setenv("PROGRAMDATA", previous_->c_str(), 1);
        } else {
            ::unsetenv("PROGRAMDATA");
        }
    }

    std::filesystem::path preset_folder() const {
        // Tests compare absolute paths against this, so it is built from the same temporary path
        // the variable points at.
        return temp.path() / "Vesk Audio" / "Nivora" / "Presets";
    }
    std::filesystem::path write_preset(const std::filesystem::path& relative,
                                       const std::string& bytes) const {
        return temp.write(std::filesystem::path("Vesk Audio") / "Nivora" / "Presets" / relative,
                          bytes);
    }

    presets_test::TempFolder temp;
    PluginLibrary library;

  private:
    std::optional<std::string> previous_;
};

} // namespace nivora::testing
