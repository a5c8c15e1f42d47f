#pragma once
// A thin layer over libpq: a connection to a PostgreSQL server and queries
// that take bound parameters only. As with SQLite, names of tables and columns
// are never bound; they are checked against the catalog and quoted instead.
//
// The text the user gave to reach the server (a postgresql:// URI or a libpq
// connection string) may hold a password. It is given to libpq and to nothing
// else: messages name the server by describeTarget(), which leaves it out.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/sqlite.h"

struct pg_conn;
struct pg_result;

namespace tabulon {

// True when `database` is meant for a PostgreSQL server rather than a file:
// a postgresql:// (or postgres://) URI, or a libpq connection string such as
// "host=/run/db dbname=office" that names no existing file.
bool isPostgresTarget(std::string_view database);

// Whether the text is written the way a server's address is (a URI, or
// keyword=value pairs), whether or not a file of that name exists; looks at
// the text only.
bool looksLikeServer(std::string_view database);

// Whether the connection string carries a password of its own.
bool holdsPassword(const std::string& target);

// The server and database a connection string names, for messages: its
// database, user and host, never its password.
std::string describeTarget(const std::string& target);

// The rows a query returned, each value as PostgreSQL's text form.
class PgResult {
public:
    explicit PgResult(pg_result* r = nullptr) : m_r(r) {}
    ~PgResult();
    PgResult(PgResult&& o) noexcept : m_r(o.m_r) { o.m_r = nullptr; }
    PgResult& operator=(PgResult&& o) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    int rows() const;
    int columns() const;
    std::optional<std::string> text(int row, int col) const;  // NULL as nullopt
    long long integer(int row, int col) const;
    // Rows an INSERT, UPDATE or DELETE touched.
    long long affected() const;

private:
    pg_result* m_r;
};

// What a failed query or connection tells: a one-line message, the SQLSTATE
// (empty when the connection itself failed) and whether the connection is gone.
class PgError : public DataError {
public:
    PgError(std::string message, std::string sqlState, bool connectionLost)
        : DataError(std::move(message)), m_state(std::move(sqlState)), m_lost(connectionLost) {}
    const std::string& sqlState() const { return m_state; }
    bool connectionLost() const { return m_lost; }

private:
    std::string m_state;
    bool m_lost;
};

// Every call to the server has a deadline: connecting, each query, each
// COMMIT. Past it the call fails as a lost connection ("the server does not
// answer"), the connection is given up, and the next call connects again. It
// is kDefaultDeadlineMs, or the target's own connect_timeout (or
// PGCONNECT_TIMEOUT), or what setDeadline() gave, which wins.
//
// While a call waits, the wait hook (when one is set) is told every 50 ms,
// so that a window can paint and offer to stop waiting: it answers false to
// stop, which fails the call as the deadline would. It is told the wait is
// over with an elapsed time of -1.
class PgConnection {
public:
    static constexpr int kDefaultDeadlineMs = 10'000;
    // For connections made from now on; 0 goes back to the default and the target's own.
    static void setDeadline(int ms);
    using WaitHook = std::function<bool(const std::string& server, int elapsedMs)>;
    static void setWaitHook(WaitHook hook) { s_waitHook = std::move(hook); }
    int deadlineMs() const { return m_deadlineMs; }
    // Asked for a password when the server wants one and neither the target,
    // PGPASSWORD nor ~/.pgpass has it; nothing means the user gave none. The
    // password is kept in memory for this connection's reconnections only.
    using PasswordPrompt = std::function<std::optional<std::string>(const std::string& server)>;
    static void setPasswordPrompt(PasswordPrompt prompt) { s_passwordPrompt = std::move(prompt); }

    // Connects; throws PgError with a one-line message that names the
    // target as describeTarget() does: no server there, a wrong password, a
    // missing database.
    explicit PgConnection(std::string target);
    // Where a connection leads, with the password it was given and its
    // deadline: what opens another one like it on a thread of its own.
    struct Place {
        std::string target;
        std::optional<std::string> password;
        int deadlineMs;
    };
    Place place() const { return {m_target, m_password, m_deadlineMs}; }
    // A connection for work away from the event loop's thread (a count of a
    // table's rows): it tells no wait hook and asks for no password, and a
    // wait gives up, as at the deadline, once `stop` is set. `stop` outlives it.
    PgConnection(Place place, const std::atomic<bool>& stop);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs one statement with its parameters bound as text ($1, $2, ...; an
    // empty optional binds NULL), letting the server infer their types from
    // where they stand. Throws PgError.
    PgResult query(const std::string& sql, const std::vector<std::optional<std::string>>& params = {});
    // Runs SQL of one or more statements with no parameters, as a user typed it.
    void script(const std::string& sql);
    // A prepared statement under `name`, prepared on first use on this connection.
    PgResult prepared(const std::string& name, const std::string& sql,
                      const std::vector<std::optional<std::string>>& params);

    // Subscribes to a notice channel, on this connection and again on every reconnection.
    void listen(const std::string& channel);
    // Reads the notices that have come in, without waiting; throws PgError
    // when the connection is gone.
    void pollNotifications();
    // Whether a notice with this payload came in since it was last taken
    // (every one counts as come in after a reconnection, which may have missed
    // some). With Sender::Others, only one another server process sent counts:
    // a notice this connection's own statements raised is taken and dropped.
    enum class Sender { Anyone, Others };
    bool takeNotification(const std::string& payload, Sender from = Sender::Anyone);
    // A notice whose payload is "T\nDETAIL" tells more of a change to T: it
    // stands for the notice T its sender sends next (the two come from one
    // transaction, the detail first), which is then not counted as come in.
    // Returns the details of T come in since last taken, in the order they
    // came; with Sender::Others, only those another server process sent.
    std::vector<std::string> takeDetails(const std::string& payload, Sender from = Sender::Anyone);
    // Waits up to `ms` for a notice with this payload; true when it came.
    bool awaitNotification(const std::string& payload, int ms);
    // What the connection was opened with (it may hold a password): only
    // for opening another connection to the same place.
    const std::string& target() const { return m_target; }
    // The socket to watch for notices; -1 when not connected.
    int socket() const;
    // Whether the last query left the connection broken.
    bool lost() const;
    // Connects again after the connection was lost; throws PgError when the
    // server is still not there. Prepared statements are forgotten.
    void reconnect();

    // For tests: the next time query() is given exactly `sql`, the server
    // runs it and answers, and the connection breaks before the answer is
    // read, as when the network fails at that moment; `then` runs next (to
    // bring the server down, say).
    void dropBeforeReply(std::string sql, std::function<void()> then = {}) {
        m_dropBeforeReply = std::move(sql);
        m_afterDrop = std::move(then);
    }

    const std::string& described() const { return m_described; }
    pg_conn* handle() const { return m_conn; }

private:
    using Clock = std::chrono::steady_clock;
    [[noreturn]] void fail(pg_result* r, const std::string& what);
    pg_result* answer();
    bool waitSocket(short events, Clock::time_point until, int& step);
    void endWait(int& step);
    std::string noAnswer() const;

    static int s_deadlineMs;
    static bool s_deadlineSet;
    static WaitHook s_waitHook;
    static PasswordPrompt s_passwordPrompt;
    std::optional<std::string> m_password;  // typed at the prompt
    int m_deadlineMs = kDefaultDeadlineMs;
    bool m_cancelled = false;
    PgResult check(pg_result* r, const std::string& what);

    std::string m_target;
    std::string m_described;
    pg_conn* m_conn = nullptr;
    std::vector<std::string> m_prepared;
    std::vector<std::string> m_channels;
    std::vector<std::string> m_pending;  // payloads come in and not yet taken
    std::vector<std::string> m_fromOthers;  // those of them another server process sent
    std::vector<std::string> m_taken;    // payloads taken since the last reconnection
    struct Detail {
        int sender;
        std::string payload;
    };
    std::vector<Detail> m_details;  // details come in and not yet taken
    std::vector<Detail> m_standsFor;  // for each sender, the notice its last detail stands for
    bool m_missed = false;
    std::string m_dropBeforeReply;
    std::function<void()> m_afterDrop;
    bool m_broken = false;  // a query found the server gone, whatever libpq's status says yet
    const std::atomic<bool>* m_stop = nullptr;  // set on a connection of another thread's
};

}  // namespace tabulon
