// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WindowTest.h"

#include <cstdio>
#include <string>

namespace robustness {

using windowtest::WindowTest;

/// One Fenwatch line in UTC on 14 March 2006, `second` seconds after 09:00:00 (and `second` % 1000
/// milliseconds), a TCP event.
inline std::string UtcLine(int second, int destPort = 80)
{
    char buffer[160];
    std::snprintf(buffer, sizeof buffer,
                  "3/14/2006 %02d:%02d:%02d.%03d UTC  -  (TCP) 192.0.2.10 : 4321  >>>  198.51.100.7 : %d",
                  9 + second / 3600, second / 60 % 60, second % 60, second % 1000, destPort);
    return buffer;
}

/// The window of the robustness tests: no question box waits for an answer nobody gives, and the
/// batches of many thousand rows load without Qt's model tester walking every row at each change.
/// The desktop's keyring stays out of it: the settings' key goes to a file in the test's home.
class RobustWindowTest : public WindowTest
{
protected:
    RobustWindowTest()
    {
        answerQuestion = [](const corvane::PromptPlacement&) { return corvane::OlderEventAnswer::Ok; };
        checkModel = false;
    }
};

} // namespace robustness
