// What a save of the settings costs: the five writes the program makes at
// its end, on a file in a temporary folder on disk (each changed write is
// flushed to disk, so the disk's flush time dominates), and the five reads
// of its start.
//
// Run as `profile_bench --saves FILE` it is instead a process that saves to
// FILE for ever, each save with other values, for bench/profile_kill.sh to
// kill at random moments; `profile_bench --save FILE` saves once and
// `profile_bench --read FILE` prints the five values as a start reads them.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const char* const kKeys[] = {"ColorID", "Top", "Left", "SizeY", "SizeX"};

// Values of every length the program writes, negative ones included, so
// that successive saves move the bytes after each value.
int ValueOf(int key, long save) {
    static const int values[] = {5, -32768, 120, -20, 1000, 0, 32000, -7, 64, 400};
    return key == 0 ? static_cast<int>(save % 9) : values[(save * 3 + key * 7) % 10];
}

bool Save(const std::string& file, long save) {
    bool written = true;
    for (int key = 0; key < 5; ++key) {
        written &= WritePrivateProfileString("Prefs", kKeys[key],
                                             std::to_string(ValueOf(key, save)).c_str(),
                                             file.c_str()) != FALSE;
    }
    return written;
}

class SettingsFile {
  public:
    explicit SettingsFile(bool secondName) {
        std::string pattern = std::filesystem::temp_directory_path() / "orvelle-bench-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::abort();
        }
        folder_ = pattern;
        path_ = folder_ + "/orvelle.ini";
        Save(path_, 0);
        if (secondName && link(path_.c_str(), (folder_ + "/second-name.ini").c_str()) != 0) {
            std::abort();
        }
    }
    ~SettingsFile() { std::filesystem::remove_all(folder_); }
    const std::string& path() const { return path_; }

  private:
    std::string folder_;
    std::string path_;
};

// A save that changes every value: each write replaces the file.
void SaveChanged(benchmark::State& state) {
    SettingsFile file(false);
    long save = 1;
    for (auto _ : state) {
        Save(file.path(), save++);
    }
}
BENCHMARK(SaveChanged)->Unit(benchmark::kMillisecond);

// The same on a file with a second name: each write updates it in place,
// after a complete copy beside it.
void SaveChangedTwoNames(benchmark::State& state) {
    SettingsFile file(true);
    long save = 1;
    for (auto _ : state) {
        Save(file.path(), save++);
    }
}
BENCHMARK(SaveChangedTwoNames)->Unit(benchmark::kMillisecond);

// A save of what the file already holds (the window was not moved): each
// write only reads.
void SaveUnchanged(benchmark::State& state) {
    SettingsFile file(false);
    for (auto _ : state) {
        Save(file.path(), 0);
    }
}
BENCHMARK(SaveUnchanged)->Unit(benchmark::kMicrosecond);

void ReadAtStart(benchmark::State& state) {
    SettingsFile file(false);
    for (auto _ : state) {
        for (const char* key : kKeys) {
            benchmark::DoNotOptimize(
                GetPrivateProfileInt("Prefs", key, 32767, file.path().c_str()));
        }
    }
}
BENCHMARK(ReadAtStart)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    std::string mode = argc == 3 ? argv[1] : "";
    if (mode == "--saves") {
        for (long save = 1;; ++save) {
            Save(argv[2], save);
        }
    }
    if (mode == "--save") {
        return Save(argv[2], getpid()) ? 0 : 1;
    }
    if (mode == "--read") {
        for (const char* key : kKeys) {
            std::printf("%s=%d\n", key,
                        static_cast<short>(GetPrivateProfileInt("Prefs", key, 32767, argv[2])));
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
