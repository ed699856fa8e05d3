#include "dialogs/LinkLabel.h"

#include <QTest>
#include <QWidget>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

// An opener that holds every Open until Release(), as xdg-open holds a click
// while a browser starts, and records where and how often it ran.
class CHeldOpener : public CLinkOpener {
public:
    explicit CHeldOpener(std::shared_future<void> released) : m_released(std::move(released)) {}
    int Open(const std::string&) override {
        m_thread = std::this_thread::get_id();
        m_nCalls.fetch_add(1);
        // Bounded, so that an opener run on the caller's thread cannot hang the test.
        m_released.wait_for(std::chrono::seconds(2));
        return OPEN_SUCCESS;
    }

    std::shared_future<void> m_released;
    std::atomic<std::thread::id> m_thread{};
    std::atomic<int> m_nCalls{0};
};

class LinkLabelThreadTest : public ::testing::Test {
protected:
    LinkLabelThreadTest() : m_released(m_release.get_future().share()) {
        m_parent.resize(300, 100);
        m_pLabel = new CLinkLabel(QStringLiteral("Home page"), &m_parent);
        m_pLabel->setGeometry(10, 10, 200, 30);
        m_pLabel->PreSubclassWindow();
        auto opener = std::make_unique<CHeldOpener>(m_released);
        m_pOpener = opener.get();
        m_pLabel->SetOpener(std::move(opener));
        m_parent.show();
    }
    ~LinkLabelThreadTest() override { Release(); }
    void Release() {
        if (!m_bReleased)
            m_release.set_value();
        m_bReleased = true;
    }

    std::promise<void> m_release;
    std::shared_future<void> m_released;
    bool m_bReleased = false;
    QWidget m_parent;
    CLinkLabel* m_pLabel = nullptr;
    CHeldOpener* m_pOpener = nullptr; // owned by the label's opener share
};

TEST_F(LinkLabelThreadTest, TheOpenerRunsOffTheInterfaceThreadAndOneAtATime) {
    const auto start = std::chrono::steady_clock::now();
    QTest::mouseClick(m_pLabel, Qt::LeftButton);
    // The click returned while the opener still holds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(m_pLabel->IsOpenPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pOpener->m_nCalls.load() == 1; }));
    EXPECT_NE(m_pOpener->m_thread.load(), std::this_thread::get_id());

    // More clicks while it runs start no second opener.
    QTest::mouseClick(m_pLabel, Qt::LeftButton);
    QTest::mouseClick(m_pLabel, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(m_pOpener->m_nCalls.load(), 1);
    EXPECT_FALSE(m_pLabel->IsOpened());

    Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_pLabel->IsOpenPending(); }));
    EXPECT_TRUE(m_pLabel->IsOpened());
    // Once it has reported, a click opens again.
    QTest::mouseClick(m_pLabel, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_pLabel->IsOpenPending(); }));
    EXPECT_EQ(m_pOpener->m_nCalls.load(), 2);
}

TEST_F(LinkLabelThreadTest, ALabelClosedWhileItsOpenerRunsIsLeftAlone) {
    QTest::mouseClick(m_pLabel, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pOpener->m_nCalls.load() == 1; }));
    delete m_pLabel; // the opener's report must not reach it
    m_pLabel = nullptr;
    Release();
    QTest::qWait(100);
    SUCCEED();
}

} // namespace
