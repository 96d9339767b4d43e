// Frames of the star rendered by the program's own renderer into a memory
// DC, the same way on both platforms, for comparing them pixel for pixel.
// Shared by frame_dump.exe (real GDI, under Wine) and the host's
// orvelle_frame_tool (our layer).
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

struct TestFrame {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, rows top to bottom
};

// Frames `first` to `first + count - 1` of the animation in the colour
// scheme `scheme` (101 to 114), each width x height and cleared to black,
// handed to `visit` one by one with their number. Frame n is the star n spin
// steps on from rest: the first frame a new window shows is frame 1. False
// when a bitmap cannot be had or `visit` returns false.
using FrameVisitor = std::function<bool(int number, const TestFrame& frame)>;
bool RenderTestFrames(int width, int height, int first, int count, WORD scheme,
                      const FrameVisitor& visit);
// The same frames appended to `out` as PPM images.
bool WriteTestFrames(int width, int height, int first, int count, WORD scheme, FILE* out);

// Binary PPM (P6, maxval 255), the format both sides write and compare; a
// file may hold several images one after another.
bool WritePpm(FILE* file, const TestFrame& frame);
// False at the end of the file or on a malformed image.
bool ReadPpm(FILE* file, TestFrame* frame);

// Where the pixels come from differs: a DIB section on Windows, a layer
// bitmap on Linux (frame_target_*.cpp). A memory DC holding a bitmap of
// width x height pixels, or NULL.
HDC CreateFrameTarget(int width, int height);
// The target's pixels; then the DC and its bitmap are freed.
bool ReadAndCloseFrameTarget(HDC dc, TestFrame* frame);
