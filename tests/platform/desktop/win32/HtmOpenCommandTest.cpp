/*
 * Checks how a registry open command and an address are joined into one command line, first on
 * plain strings and then on classes read from the registry. The fixture gives each test a key of
 * its own under HKEY_CURRENT_USER and deletes it afterwards, so the real classes stay untouched.
 */
#include "platform/desktop/win32/HtmOpenCommand.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(HtmOpenCommandTest, TheTargetTakesThePlaceholdersPlaceOrComesLast) {
    // A placeholder, with its quotes if it has them, gives way to a space and the target, and what
    // follows it is dropped: "%1 --new-tab" loses the switch. The space already before the
    // placeholder stays, hence the two spaces.
    const struct {
        const wchar_t* m_szCommand;
        const wchar_t* m_szLine;
    } cases[] = {
        {LR"("C:\Browser\browser.exe" -osint -url "%1")",
         LR"("C:\Browser\browser.exe" -osint -url  https://example.org/a b)"},
        {LR"(C:\Browser\browser.exe %1 --new-tab)",
         LR"(C:\Browser\browser.exe  https://example.org/a b)"},
        {LR"("C:\Browser\browser.exe")", LR"("C:\Browser\browser.exe" https://example.org/a b)"},
        // The quoted placeholder is looked for first, wherever it is.
        {LR"(browser.exe %1x "%1")", LR"(browser.exe %1x  https://example.org/a b)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmOpenCommand(c.m_szCommand, L"https://example.org/a b"), c.m_szLine)
            << std::wstring(c.m_szCommand).size();
}

// A classes key of the test's own, in the place of HKEY_CLASSES_ROOT.
class HtmFallbackTest : public ::testing::Test {
protected:
    HtmFallbackTest() {
        // The process id keeps test programs that run at the same time out of each other's key.
        m_strKey = L"Software\\Spacewarden test classes " + std::to_wstring(GetCurrentProcessId());
        RegCreateKeyExW(HKEY_CURRENT_USER, m_strKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &m_hClasses, nullptr);
    }
    ~HtmFallbackTest() override {
        RegCloseKey(m_hClasses);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_strKey.c_str());
    }
    void SetDefault(const std::wstring& subKey, const std::wstring& value) {
        // The registry wants the size in bytes with the closing null: "TestHtml" takes (8 + 1) * 2
        // = 18.
        ASSERT_EQ(RegSetKeyValueW(m_hClasses, subKey.c_str(), nullptr, REG_SZ, value.c_str(),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    std::wstring m_strKey;
    HKEY m_hClasses = nullptr;
};

TEST_F(HtmFallbackTest, TheClassOfHtmGivesTheCommand) {
    EXPECT_EQ(HtmFallbackCommand(m_hClasses, L"https://example.org/"), L"") << "no .htm class";
    SetDefault(L".htm", L"TestHtml");
    EXPECT_EQ(HtmFallbackCommand(m_hClasses, L"https://example.org/"), L"") << "no open command";
    SetDefault(L"TestHtml\\shell\\open\\command", LR"("C:\Program Files\Web\web.exe" "%1")");
    EXPECT_EQ(HtmFallbackCommand(m_hClasses, L"https://example.org/"),
              LR"("C:\Program Files\Web\web.exe"  https://example.org/)");
}

TEST_F(HtmFallbackTest, AMissingKeyIsAnErrorAnEmptyValueIsNot) {
    // Not empty at first, so that the last check shows the call emptied it.
    std::wstring value = L"left";
    EXPECT_EQ(ReadKeyDefaultValue(m_hClasses, L"nothing here", value), ERROR_FILE_NOT_FOUND);
    // Setting a named value creates the key but leaves its default value unset.
    ASSERT_EQ(RegSetKeyValueW(m_hClasses, L"Empty", L"named", REG_SZ, L"x", 4), ERROR_SUCCESS);
    EXPECT_EQ(ReadKeyDefaultValue(m_hClasses, L"Empty", value), ERROR_SUCCESS);
    EXPECT_EQ(value, L"");
}

} // namespace
