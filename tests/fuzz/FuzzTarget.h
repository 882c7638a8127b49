#pragma once
// Every fuzz target defines the libFuzzer entry point. The clang fuzz build links it with
// libFuzzer; the ordinary build links it with ReplayMain.cpp, which feeds it each file of the
// target's corpus so that every input ever found stays a test.

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Stops the run loudly: a property of the target did not hold.
[[noreturn]] void FuzzFail(const char* what);
