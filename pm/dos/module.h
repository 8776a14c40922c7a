// Where the program and its files live: the executable's own path and the user's folder for
// settings.
#pragma once

#include <string>

namespace pm {

// Full path of the running executable ('/' separated), from /proc/self/exe under sysRoot();
// empty when it cannot be obtained.
std::string queryExecutablePath();

// True when files can be created in folder.
bool folderWritable(const std::string& folder);

// The user's settings folder: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config;
// empty when neither can be found. The folder may not exist yet.
std::string userConfigFolder();

// Creates path and its missing parents with mode 0700. True when path is a folder afterwards.
bool makeFolders(const std::string& path);

}  // namespace pm
