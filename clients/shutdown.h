#pragma once

#include <chrono>
#include <memory>

namespace clients {

// The exit of the process's clients, in one order: first every client still registered with
// the shared worker sends what it holds (all of it within `bound`, whatever a server does; what
// is unsent stays on disk for the next start) and the worker's thread is stopped and joined;
// then the clients are released (social, attribution, analytics), each writing its last lines
// (the count of events a full outbox dropped) while everything it logs through is still there.
// The redaction set and the log are never destroyed, so nothing torn down later needs them.
// Called by main after the run; again at std::exit or the return from main (a no-op by then).
void ShutdownClients(std::chrono::milliseconds bound = std::chrono::milliseconds(500));

// Has std::exit and the return from main run ShutdownClients (registered once, after the first
// networked client initialised its libraries, so the exit runs before their own exit handlers).
void ShutdownClientsAtExit();

// Keeps a client alive, registered with the worker, until ShutdownClients flushes it (the clients
// of a run outlive the run's world for that). A new run's clients release the ones kept.
void KeepUntilShutdown(std::shared_ptr<void> client);
void ReleaseKeptClients();

}  // namespace clients
