// Turns a Reply and its fault into the exact sequence of writes the server performs.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "sim/Reply.h"

namespace ts3sim {

struct SendStep {
    std::chrono::milliseconds pauseBefore{0};
    std::string bytes;
};

struct SendPlan {
    std::vector<SendStep> steps;
    bool close = false;  // close the connection after the last step
};

SendPlan planReply(const Reply& reply);

}  // namespace ts3sim
