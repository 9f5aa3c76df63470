#pragma once

#include <chrono>

namespace clients {

// At exit, once: the process's clients get at most `bound` to send what is in flight; what is
// unsent stays on disk for the next start. The process never waits longer, whatever a server does.
void ShutdownClients(std::chrono::milliseconds bound = std::chrono::milliseconds(500));

}  // namespace clients
