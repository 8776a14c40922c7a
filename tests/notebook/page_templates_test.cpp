/*
 * Checks the registered dialog templates as plain data: no window is created, and each test walks
 * the item array that findDialogTemplate() returns. One test holds the settings pages to their
 * size, unique ids and bounds; the other holds the CPU page to the place and mnemonic of one check
 * box. Each registers the templates itself, so they can run alone or in either order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/ids.h"
#include "pm/dlg/controls.h"
#include "pm/dlg/dialogs.h"
#include "res/resources.h"

namespace {

// The mnemonic letter of a text, lower case; 0 without one.
char mnemonic(const char* text) {
    const char* tilde = text ? std::strchr(text, '~') : nullptr;
    // "All ~processors" gives 'p'; a null text, one without a tilde or one ending in it gives 0.
    return tilde && tilde[1] ? static_cast<char>(std::tolower(static_cast<unsigned char>(tilde[1]))) : 0;
}

TEST(PageTemplates, IdsAreUniqueAndEveryControlLiesOnItsPage) {
    registerPageDialogs();
    for (ULONG id : {IDD_GENERAL_PAGE, IDD_CPU_PAGE, IDD_MEMORY_PAGE, IDD_TRAFFIC_PAGE, IDD_MAIL_PAGE,
                     IDD_CONNECTIVITY_PAGE}) {
        // Adds the page's id to each failure below, since item ids alone do not tell the page.
        SCOPED_TRACE(id);
        const DLGTEMPLATE* t = findDialogTemplate(id);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->cx, 220);
        EXPECT_EQ(t->cy, id == IDD_CONNECTIVITY_PAGE || id == IDD_GENERAL_PAGE ? 143 : 130);
        std::set<USHORT> ids;
        for (size_t i = 0; i < t->count; ++i) {
            const DLGITEM& item = t->items[i];
            // insert() reports false in second when the id is already in the set.
            EXPECT_TRUE(ids.insert(item.id).second) << "twice: " << item.id;
            // The General page's two upper group boxes reach one unit above the page, as drawn.
            EXPECT_GE(item.x, 0);
            EXPECT_GE(item.y, 0);
            EXPECT_LE(item.x + item.cx, t->cx) << item.id;
            EXPECT_LE(item.y + item.cy, t->cy + 1) << item.id;
        }
    }
}

TEST(PageTemplates, TheCpuPageHasItsProcessorsBoxAfterShow) {
    registerPageDialogs();
    const DLGTEMPLATE* t = findDialogTemplate(IDD_CPU_PAGE);
    ASSERT_NE(t, nullptr);
    // The count stands for "not found", being one past the last index. A missing "~Show" fails the
    // comparison below too, as all is then less than count.
    size_t show = t->count, all = t->count;
    for (size_t i = 0; i < t->count; ++i) {
        if (t->items[i].text && std::string(t->items[i].text) == "~Show") show = i;
        if (t->items[i].text && std::string(t->items[i].text) == "All ~processors") all = i;
    }
    ASSERT_LT(all, t->count);
    EXPECT_EQ(all, show + 1);
    // Its mnemonic is free on the page.
    for (size_t i = 0; i < t->count; ++i) {
        if (i != all) {
            EXPECT_NE(mnemonic(t->items[i].text), 'p') << t->items[i].id;
        }
    }
}

}  // namespace
