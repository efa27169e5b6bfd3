/*
 * Checks core platform pieces from the test's own thread: Synchronize calls from a worker run on
 * the thread bound to the main queue, and are served while that thread sits in WaitFor. An
 * exception thrown inside Synchronize comes back to the worker. Message boxes are recorded and
 * formatted when none is shown. StrToInt64 reads decimal text and hexadecimal bit patterns.
 */
#include "platform/core/MainQueue.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Thread.h"
#include "platform/core/Exception.h"
#include "support/QuietBoxes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace platform;

namespace {

class Worker : public TThread {
public:
    Worker() : TThread(true) {}
    // Waits here so the thread has ended before seen and ranOn are destroyed.
    ~Worker() override { WaitFor(); }
    std::vector<int> seen;
    std::thread::id ranOn;

protected:
    void Execute() override
    {
        // The test expects all 100 lambdas, in order, on the test's thread.
        for (int i = 0; i < 100; ++i)
            Synchronize([this, i] {
                seen.push_back(i);
                ranOn = std::this_thread::get_id();
            });
    }
};

}  // namespace

TEST(Thread, SynchronizeRunsOnTheMainThreadWhileItWaits)
{
    // Bound before the worker starts, so every Synchronize has a thread to run its lambda on.
    MainQueue::BindToCurrentThread();
    Worker w;
    EXPECT_FALSE(w.Started());
    w.Start();
    w.WaitFor();
    ASSERT_EQ(w.seen.size(), 100u);
    EXPECT_EQ(w.seen.back(), 99);
    EXPECT_EQ(w.ranOn, std::this_thread::get_id());
    EXPECT_TRUE(w.Finished());
}

TEST(Thread, SynchronizeCarriesExceptionsBackToTheWorker)
{
    MainQueue::BindToCurrentThread();
    struct Thrower : TThread {
        Thrower() : TThread(true) {}
        ~Thrower() override { WaitFor(); }
        std::string caught;
        void Execute() override
        {
            try {
                // The throw happens on the main thread; the test expects it rethrown here, in the
                // worker.
                Synchronize([] { throw Exception("boom"); });
            } catch (const Exception& e) {
                caught = e.what();
            }
        }
    } t;
    t.Start();
    t.WaitFor();
    EXPECT_EQ(t.caught, "boom");
}

TEST(MessageBoxes, HeadlessRecordsAndFormatsBoxes)
{
    testsupport::QuietBoxes quiet;
    // Drains boxes recorded earlier so the take below sees only this one.
    TakeRecordedBoxes();
    MessageBox("line one\nline two", "Caption", BoxIcon::Warning);
    auto boxes = TakeRecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The newline comes out as a backslash and an n, keeping one box per line.
    EXPECT_EQ(FormatBoxLine(boxes[0]), "[warning] Caption: line one\\nline two");
}

TEST(StrToInt64, ReadsDecimalAndHexadecimalBitPatterns)
{
    struct Case {
        const char* text;
        long long value;
        bool ok;
    };
    // Hexadecimal is read as a 64-bit pattern, so sixteen F digits give -1. Decimal above the
    // largest long long is refused, and so is a seventeenth hexadecimal digit.
    const Case cases[] = {
        {"0x401C000000000000", 0x401C000000000000LL, true},
        {"0xFFFFFFFFFFFFFFFF", -1, true},
        {"0x", 0, false},
        {"0x12G", 0, false},
        {"-42", -42, true},
        {"9223372036854775807", 9223372036854775807LL, true},
        {"9223372036854775808", 0, false},
        {"0x1FFFFFFFFFFFFFFFF", 0, false},
        {"", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.ok)
            EXPECT_EQ(StrToInt64(c.text), c.value);
        else
            EXPECT_THROW(StrToInt64(c.text), EConvertError);
    }
}
