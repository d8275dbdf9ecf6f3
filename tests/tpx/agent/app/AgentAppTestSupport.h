// Helpers of the agent's unit tests: a private temporary folder, files written into it, and
// the configuration-file globals put back to "no file read".
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TpxConfigFile.h"

namespace agenttest {

class TempDir {
  public:
    TempDir() {
        std::string pattern = "/tmp/tpx-agent-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes the text, as it stands, into the folder's file name; returns its path.
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream out(file(name), std::ios::binary);
        out << text;
        return file(name);
    }

  private:
    std::string path_;
};

inline void forgetConfiguration() {
    releaseConfiguration();
}

}  // namespace agenttest
