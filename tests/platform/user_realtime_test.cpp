// GetMessage sleeps while nothing is due: over a second of 100 ms timer ticks
// on the real clock, the process uses next to no processor time.
#include "headless_fixture.h"

#include <time.h>

namespace {

class RealTimeTest : public HeadlessTest {
  protected:
    headless::Options MakeOptions() override {
        headless::Options options;
        options.realTime = true;
        return options;
    }
};

double Seconds(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

TEST_F(RealTimeTest, BlockingGetMessageDoesNotSpin) {
    HWND w = CreateTestWindow(0, 0, 100, 100);
    ShowWindow(w, SW_SHOW);
    SetTimer(w, 1, 100, nullptr);
    double wall0 = Seconds(CLOCK_MONOTONIC), cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    Pump(backend->NowMs() + 1050);
    double wall = Seconds(CLOCK_MONOTONIC) - wall0, cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    EXPECT_GE(Count(WM_TIMER), 9);
    EXPECT_LE(Count(WM_TIMER), 11);
    EXPECT_GE(wall, 1.0);
    EXPECT_LT(cpu, 0.05 * wall) << "cpu " << cpu << " s over " << wall << " s";
    RecordProperty("cpu_ms", static_cast<int>(cpu * 1000));
}

} // namespace
