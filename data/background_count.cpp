/*
 * Runs a counter on its own thread and hands the result to the caller. The two sides meet only in
 * a Shared block and an eventfd: the worker writes the result, sets the ended flag, then wakes the
 * descriptor. Taking, waiting and stopping all end in finish, which joins the thread before it
 * reads the result.
 */
#include "data/background_count.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <exception>

#include "data/sqlite.h"

namespace tabulon {

BackgroundCount::BackgroundCount() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

BackgroundCount::~BackgroundCount() {
    stopAndJoin();
    if (m_fd >= 0) close(m_fd);
}

void BackgroundCount::start(Counter counter) {
    stopAndJoin();
    m_shared = std::make_shared<Shared>();
    m_thread = std::thread([shared = m_shared, counter = std::move(counter), fd = m_fd] {
        try {
            shared->result.rows = counter(shared->stop);
        } catch (const DataError& e) {
            shared->result.why = e.what();
        } catch (const std::exception& e) {
            shared->result.why = e.what();
        }
        // Release pairs with the acquire in take(), so a caller that sees the flag also sees the
        // result.
        shared->ended.store(true, std::memory_order_release);
        const std::uint64_t one = 1;
        if (fd >= 0 && write(fd, &one, sizeof one) < 0) {
            // The descriptor is only a wake-up: take() and wait() read the flag.
        }
    });
}

void BackgroundCount::stopAndJoin() {
    if (!m_thread.joinable()) return;
    m_shared->stop.store(true);
    finish();
}

std::optional<BackgroundCount::Result> BackgroundCount::finish() {
    m_thread.join();
    std::uint64_t n = 0;
    // Drains the wake-up, or the next count would look ended at once; the descriptor is
    // non-blocking, so an empty one cannot hang here.
    if (m_fd >= 0 && read(m_fd, &n, sizeof n) < 0) {
        // Nothing to read: the wake-up was taken already.
    }
    Result r = std::move(m_shared->result);
    m_shared.reset();
    return r;
}

std::optional<BackgroundCount::Result> BackgroundCount::take() {
    if (!m_thread.joinable() || !m_shared->ended.load(std::memory_order_acquire)) return std::nullopt;
    return finish();
}

std::optional<BackgroundCount::Result> BackgroundCount::wait() {
    if (!m_thread.joinable()) return std::nullopt;
    return finish();
}

}  // namespace tabulon
