#pragma once
// The service's stop event: a small state file in the root-owned run-time
// folder that the service process writes ("running" when it starts, "stopped"
// when it is stopped) and every broker watches with inotify. Only a regular
// file of this process's own user is believed, so no one else can stop a
// broker through it.
#include <string>

namespace ombrix::broker {

enum class ServiceState { Missing, Running, Stopped };

// "<folder>/OmbrixStudentService.state": the pipes' run-time folder unless
// one is given.
std::string ServiceStatePath(const std::string& folder = {});

ServiceState ReadServiceState(const std::string& path);
// Replaces the file in one step; false when it could not.
bool WriteServiceState(const std::string& path, ServiceState state);

}  // namespace ombrix::broker
