// The request log over an output that takes nothing for a while: the threads that add lines go
// on, and what the output gets afterwards is whole lines.
#include "requestlog.h"

#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

class RequestLogTest : public QObject {
    Q_OBJECT
private slots:
    void stalledOutputNeverHoldsUpTheThreadsThatLog();
};

void RequestLogTest::stalledOutputNeverHoldsUpTheThreadsThatLog()
{
    int fds[2];
    QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
    std::string got;
    std::thread reader;
    auto startReading = [&] {
        if (reader.joinable())
            return;
        reader = std::thread([&] {
            char buf[65536];
            ssize_t n;
            while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
                got.append(buf, static_cast<size_t>(n));
        });
    };
    constexpr int kLines = 100000;  // about 4 MB: far more than the pipe holds
    std::atomic<int> added{0};
    std::atomic<bool> done{false};
    {
        svc::RequestLog log(fds[1]);
        // Two threads, as two loops would: neither may wait for the output nobody reads yet.
        std::thread one([&] {
            for (int i = 0; i < kLines / 2; ++i) {
                const std::string line = "s=Wmoban.getlist user=1 ret=200 ms=0." + std::to_string(i) + "\n";
                log.append(line.data(), line.size());
                ++added;
            }
        });
        std::thread two([&] {
            for (int i = 0; i < kLines / 2; ++i) {
                const std::string line = "s=site.getloginhtml user=0 ret=200 ms=1." + std::to_string(i) + "\n";
                log.append(line.data(), line.size(), i % 1000 == 0);
                ++added;
            }
        });
        done = QTest::qWaitFor([&] { return added == kLines; }, 10000);
        startReading();  // lets a thread stuck in a write go, so that the test can end
        one.join();
        two.join();
        log.flush();
    }
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    QVERIFY2(done, "adding lines waited for the output");
    QVERIFY(got.empty() || got.back() == '\n');
    long lines = 0, dropped = 0;
    size_t pos = 0;
    while (pos < got.size()) {
        const size_t end = got.find('\n', pos);
        const std::string line = got.substr(pos, end - pos);
        pos = end + 1;
        if (line.rfind("request log: ", 0) == 0) {
            dropped += std::stol(line.substr(13));
            QVERIFY2(line.find(" lines dropped") != std::string::npos, line.c_str());
            continue;
        }
        QVERIFY2(line.rfind("s=Wmoban.getlist user=1 ret=200 ms=0.", 0) == 0
                     || line.rfind("s=site.getloginhtml user=0 ret=200 ms=1.", 0) == 0,
                 line.c_str());
        ++lines;
    }
    // Every line is written or counted as dropped; while the output took nothing, each thread
    // kept at most its share.
    QCOMPARE(lines + dropped, long(kLines));
    QVERIFY2(dropped > 0, "nothing was held back: the test did not fill the output");
}

QTEST_GUILESS_MAIN(RequestLogTest)
#include "test_service_requestlog.moc"
