// console_capture.h - what the show printed on its console while a piece of a test ran.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Console lines printed while `body` runs.
template <typename Body>
std::string consoleOf(Body body) {
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}
