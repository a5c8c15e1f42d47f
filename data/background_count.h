#pragma once
// Counts a table's rows on a thread of its own, so that a form shows its
// first record while a table of millions is still being counted. The count
// runs on a connection of its own (a backend's is used by one thread only);
// its end is told through a descriptor that becomes readable, for the event
// loop to wait on beside other users' changes, and the result is taken on the
// thread that started it. Nothing of the form is touched from the counting
// thread.
//
//   state    | start()                     | the count ends         | take()
//   ---------+-----------------------------+------------------------+-----------------
//   idle     | counting                    | -                      | nothing
//   counting | the count under way is      | ended: the descriptor  | nothing
//            | stopped, a new one starts   | becomes readable       |
//   ended    | the result is dropped, a    | -                      | the result; idle
//            | new count starts            |                        |

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace tabulon {

class BackgroundCount {
public:
    // Runs on the counting thread: opens its connection, counts and returns
    // the rows; throws DataError when the table cannot be counted. It should
    // give up soon once `stop` is set.
    using Counter = std::function<long long(const std::atomic<bool>& stop)>;
    struct Result {
        std::optional<long long> rows;  // none: it could not be counted
        std::string why;                // then why, in the user's words
    };

    BackgroundCount();
    ~BackgroundCount();  // stops a count under way and waits for its thread
    BackgroundCount(const BackgroundCount&) = delete;
    BackgroundCount& operator=(const BackgroundCount&) = delete;

    void start(Counter counter);
    // Stops a count under way and drops its result.
    void cancel() { stopAndJoin(); }
    bool running() const { return m_thread.joinable(); }
    // Readable from the moment a count has ended until its result is taken.
    int descriptor() const { return m_fd; }
    // The result of a count that has ended; none while it runs or when none was started.
    std::optional<Result> take();
    // The result of the count under way, waiting for it to end; none when none was started.
    std::optional<Result> wait();

private:
    struct Shared {
        std::atomic<bool> stop{false};
        std::atomic<bool> ended{false};  // result is written
        Result result;
    };
    void stopAndJoin();
    std::optional<Result> finish();

    int m_fd = -1;  // an eventfd
    std::thread m_thread;
    std::shared_ptr<Shared> m_shared;
};

}  // namespace tabulon
