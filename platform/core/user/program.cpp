// RunProgram: starts WinMain as Windows starts a task, and cleans up after it
// as Windows does when a task ends: its windows and classes go, and the
// menus and GDI objects it made and did not free (the program frees
// neither its frame bitmap nor its menu, relying on this).
#include "layer.h"
#include "resource_table.h"
#include "internal.h"

#include <vector>

namespace layer {
namespace {

// The instances of runs still going (a run may start another inside it).
std::vector<HINSTANCE> gRunning;
uintptr_t gRuns = 0;

// The run going on now (the innermost), or nullptr outside every run.
HINSTANCE CurrentTask() {
    return gRunning.empty() ? nullptr : gRunning.back();
}

} // namespace

// Each run gets an instance handle of its own. hPrevInstance is the
// instance of a run still going (whose window class is still registered),
// else NULL: classes die with the run that registered them, so a later run
// in the same process registers its class again.
int RunProgram(Backend* backend, const ResourceTable* resources, int cmdShow) {
    UseBackend(backend);
    InstallResources(resources);
    HINSTANCE previous = CurrentTask();
    auto instance = reinterpret_cast<HINSTANCE>(0x400000 + 0x10000 * ++gRuns);
    gRunning.push_back(instance);
    SetObjectTask(instance);
    char commandLine[] = "";
    int result = WinMain(instance, previous, commandLine, cmdShow);
    gRunning.pop_back();
    SetObjectTask(CurrentTask());
    EndInstance(instance);
    if (gRunning.empty()) {
        ResetMessages();
        ResetTimers();
        ResetInput();
    }
    return result;
}

} // namespace layer
