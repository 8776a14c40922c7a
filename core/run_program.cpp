/*
 * Starts programs through one routine that fills in the launch details, with either a parameter
 * text or an argument list. Starts made for an event first pass a locked map of what was started,
 * which refuses a second start while the earlier program runs. The window message takes that path
 * too.
 */
#include "core/run_program.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "core/settings.h"
#include "pm/win/win.h"

namespace {
HAPP startProgram(PCSZ path, PCSZ parameters, const PCSZ* arguments) {
    if (!path || !*path) return 0;
    char dir[CCHMAXPATH];
    if (!runProgramStartupDir(path, dir)) return 0;
    PROGDETAILS details;
    details.Length = sizeof(PROGDETAILS);
    details.progt.progc = PROG_DEFAULT;
    details.progt.fbVisible = SHE_VISIBLE;
    details.pszTitle = nullptr;
    details.pszExecutable = path;
    details.pszParameters = parameters;
    details.pszStartupDir = dir;
    details.pszIcon = nullptr;
    details.pszEnvironment = nullptr;
    details.swpInitial.fl = SWP_ACTIVATE;
    details.swpInitial.hwndInsertBehind = HWND_TOP;
    details.apszArguments = arguments;
    return WinStartApp(NULLHANDLE, &details, nullptr, nullptr, SAF_INSTALLEDCMDLINE);
}

// What was started for each event and may still run.
std::mutex startedLock;
std::map<std::string, HAPP> startedFor;
}  // namespace

HAPP runProgramForEvent(const std::string& event, PCSZ path, PCSZ parameters, const PCSZ* arguments) {
    if (!path || !*path) return 0;
    // The NUL keeps the parts apart: without it, event "ab" with path "c" would give the same key
    // as "a" with "bc".
    std::string key = event + '\0' + path;
    std::lock_guard<std::mutex> g(startedLock);
    // Ended programs are dropped first, so a key found below means its program still runs. The
    // lock is held through the start, so two threads cannot both find the key absent.
    std::erase_if(startedFor, [](const auto& started) { return !shlAppRunning(started.second); });
    if (startedFor.count(key)) return 0;
    HAPP app = arguments ? runProgramWithArguments(path, arguments) : runProgram(path, parameters);
    // A failed start is not recorded, so the next event tries again.
    if (app) startedFor.emplace(std::move(key), app);
    return app;
}

BOOL runProgramStartupDir(PCSZ path, char (&dir)[CCHMAXPATH]) {
    dir[0] = '\0';
    if (!path) return TRUE;
    size_t len = std::strlen(path);
    if (len >= CCHMAXPATH) return FALSE;
    const char* slash = std::strrchr(path, '/');
    if (!slash) return TRUE;
    // For "/usr/bin/reader" the last slash is at 8, so the first 8 bytes, "/usr/bin", are kept.
    size_t cut = static_cast<size_t>(slash - path);
    if (cut == 0) {
        // The root folder itself: "/reader" starts in "/".
        std::strcpy(dir, "/");
        return TRUE;
    }
    std::memcpy(dir, path, cut);
    dir[cut] = '\0';
    return TRUE;
}

HAPP runProgram(PCSZ path, PCSZ parameters) { return startProgram(path, parameters ? parameters : "", nullptr); }

HAPP runProgramWithArguments(PCSZ path, const PCSZ* arguments) {
    // A null list becomes an empty one, so the program starts with no arguments.
    static const PCSZ none[] = {nullptr};
    return startProgram(path, nullptr, arguments ? arguments : none);
}

HAPP runProgramMessage(MPARAM mp1, MPARAM mp2) {
    const auto* pathSetting = static_cast<const StringSetting*>(PVOIDFROMMP(mp1));
    const auto* parmSetting = static_cast<const StringSetting*>(PVOIDFROMMP(mp2));
    if (!pathSetting) return 0;
    char path[StringSetting::kSize];
    char parameters[StringSetting::kSize] = {};
    pathSetting->copyTo(path);
    if (parmSetting) parmSetting->copyTo(parameters);
    // The setting that names the program stands for the event it is started for.
    std::string event = "setting " + std::to_string(reinterpret_cast<uintptr_t>(pathSetting)) + '\0' + parameters;
    // The parameters are part of the event, so after they change the program can start again
    // beside one still running.
    return runProgramForEvent(event, path, parameters, nullptr);
}
