#pragma once

#include <filesystem>

#include "engine/result.h"

namespace engine {

// The data folder holds the player's progress and, after a social login, their name and
// e-mail: it and every folder in it are 0700 and every file 0600, whatever the umask.

// Makes `folder` if it is missing and narrows it, and what is already in it (files left by an
// older build or made under a wide umask), to its owner: the group's and others' bits go, the
// owner's stay. Links are left alone and never followed. One warning names what could not be
// narrowed.
void MakePrivateFolder(const std::filesystem::path& folder);

// Creates `file` empty with mode 0600 when it does not exist, so that what SQLite later opens
// there (and the log and index it keeps beside it, which take the file's mode) is private from
// its first byte; an existing file is narrowed to 0600. Refuses a link, dangling or not, so
// that nothing is ever written through one.
Result<void> CreatePrivateFile(const std::filesystem::path& file);

}  // namespace engine
