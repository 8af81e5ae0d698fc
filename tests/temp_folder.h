// A folder of its own in the system's temporary folder for one test or one run, removed with
// everything in it when the object goes, also when the test fails or throws.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

namespace kestrin::testing_support {

class TempFolder {
  public:
    // The label only helps to tell folders apart while a test runs; it is made a single name,
    // since a parameterised test's name holds a "/", which would leave its parent behind.
    explicit TempFolder(std::string label) {
        for (char& c : label) {
            if (c == '/' || c == '\\' || c == ':') c = '_';
        }
        static std::atomic<unsigned> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        // create_directory answers false for a folder that is there already (a name taken by
        // another process): that one is never ours to fill or remove.
        do {
            FPath = std::filesystem::temp_directory_path() /
                    ("kestrin-" + label + "-" + std::to_string(stamp) + "-" +
                     std::to_string(counter++));
        } while (!std::filesystem::create_directory(FPath));
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return FPath / name;
    }

  private:
    std::filesystem::path FPath;
};

}  // namespace kestrin::testing_support
