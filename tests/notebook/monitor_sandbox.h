// The monitor's main window on the null driver, its profile in a folder of its own under the
// system's temporary folder, and the site list of one site: what the notebook tests open the
// settings notebook over.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/globals.h"
#include "notebook/notebook.h"
#include "pm/dos/dos.h"
#include "pm/dos/sysroot.h"
#include "pm/driver.h"
#include "pm/drivers/null/null_driver.h"
#include "pm/win/win.h"
#include "res/resources.h"
#include "ui/client_window.h"
#include "ui/splitter_bar.h"
#include "ui/window_tree.h"

struct MonitorSandbox : ::testing::Test {
    std::string root, ini;
    HWND client = 0;

    // The settings a fixture starts from, set before the window tree is built.
    virtual void prepareSettings() {}

    void SetUp() override {
        hab = WinInitialize(0);
        ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
        std::string tmpl = (std::filesystem::temp_directory_path() / "notebook_sandbox.XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        root = ::mkdtemp(buf.data());
        std::filesystem::create_directories(root + "/bin");
        std::filesystem::create_directories(root + "/sys/proc/self");
        std::filesystem::create_symlink(root + "/bin/tarvex-monitor", root + "/sys/proc/self/exe");
        pm::setSysRoot(root + "/sys");
        ini = root + "/bin/tarvex-monitor.ini";
        DosCreateMutexSem(nullptr, &siteListMutex, DC_SEM_SHARED, FALSE);
        installSiteList(strdup("b.example\n"));
        prepareSettings();
        registerSplitterBar(hab);
        registerResources();
        settingsCommand = openSettingsNotebookFor;
        MainFrame = createWindowTree(&mainFrameDef, HWND_DESKTOP, 0);
        ASSERT_TRUE(MainFrame);
        WinSetWindowPos(MainFrame, 0, 100, 100, 318, 26, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        client = WinWindowFromID(MainFrame, FID_CLIENT);
        pm::processPending();
    }
    void TearDown() override {
        pm::nullClearScript();
        WinDestroyWindow(MainFrame);
        MainFrame = 0;
        pm::processPending();
        installSiteList(nullptr);
        DosCloseMutexSem(siteListMutex);
        siteListMutex = 0;
        pm::setSysRoot("");
        std::filesystem::remove_all(root);
    }
};
