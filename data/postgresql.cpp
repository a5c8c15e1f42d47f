#include "data/postgresql.h"

#include <dlfcn.h>
#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <type_traits>
#include <utility>

namespace tabulon {

namespace {

// libpq and the libraries it needs (TLS, Kerberos, LDAP) are loaded at the
// first connection to a server rather than with the program: a run that
// uses an SQLite file or no table does not pay for them at start-up.
struct LibPq {
    decltype(&::PQbackendPID) backendPID;
    decltype(&::PQclear) clear;
    decltype(&::PQcmdTuples) cmdTuples;
    decltype(&::PQconnectdb) connectdb;
    decltype(&::PQconndefaults) conndefaults;
    decltype(&::PQconninfoFree) conninfoFree;
    decltype(&::PQconninfoParse) conninfoParse;
    decltype(&::PQconsumeInput) consumeInput;
    decltype(&::PQerrorMessage) errorMessage;
    decltype(&::PQconnectStartParams) connectStartParams;
    decltype(&::PQconnectionNeedsPassword) connectionNeedsPassword;
    decltype(&::PQconnectPoll) connectPoll;
    decltype(&::PQsetnonblocking) setnonblocking;
    decltype(&::PQisBusy) isBusy;
    decltype(&::PQgetResult) getResult;
    decltype(&::PQsendQueryParams) sendQueryParams;
    decltype(&::PQsendPrepare) sendPrepare;
    decltype(&::PQsendQueryPrepared) sendQueryPrepared;
    decltype(&::PQfinish) finish;
    decltype(&::PQflush) flush;
    decltype(&::PQfreemem) freemem;
    decltype(&::PQgetisnull) getisnull;
    decltype(&::PQgetlength) getlength;
    decltype(&::PQgetvalue) getvalue;
    decltype(&::PQnfields) nfields;
    decltype(&::PQnotifies) notifies;
    decltype(&::PQntuples) ntuples;
    decltype(&::PQresultErrorField) resultErrorField;
    decltype(&::PQresultStatus) resultStatus;
    decltype(&::PQsendQuery) sendQuery;
    decltype(&::PQsetClientEncoding) setClientEncoding;
    decltype(&::PQsetNoticeProcessor) setNoticeProcessor;
    decltype(&::PQsocket) socket;
    decltype(&::PQstatus) status;
};

const LibPq& pq() {
    static const LibPq lib = [] {
        void* handle = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!handle) throw DataError(std::string("PostgreSQL's client library cannot be loaded: ") + ::dlerror());
        LibPq lib{};
        auto resolve = [handle](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(handle, name));
            if (!fn) throw DataError(std::string("PostgreSQL's client library has no ") + name);
        };
        resolve(lib.backendPID, "PQbackendPID");
        resolve(lib.clear, "PQclear");
        resolve(lib.cmdTuples, "PQcmdTuples");
        resolve(lib.connectdb, "PQconnectdb");
        resolve(lib.conndefaults, "PQconndefaults");
        resolve(lib.conninfoFree, "PQconninfoFree");
        resolve(lib.conninfoParse, "PQconninfoParse");
        resolve(lib.consumeInput, "PQconsumeInput");
        resolve(lib.errorMessage, "PQerrorMessage");
        resolve(lib.connectStartParams, "PQconnectStartParams");
        resolve(lib.connectionNeedsPassword, "PQconnectionNeedsPassword");
        resolve(lib.connectPoll, "PQconnectPoll");
        resolve(lib.setnonblocking, "PQsetnonblocking");
        resolve(lib.isBusy, "PQisBusy");
        resolve(lib.getResult, "PQgetResult");
        resolve(lib.sendQueryParams, "PQsendQueryParams");
        resolve(lib.sendPrepare, "PQsendPrepare");
        resolve(lib.sendQueryPrepared, "PQsendQueryPrepared");
        resolve(lib.finish, "PQfinish");
        resolve(lib.flush, "PQflush");
        resolve(lib.freemem, "PQfreemem");
        resolve(lib.getisnull, "PQgetisnull");
        resolve(lib.getlength, "PQgetlength");
        resolve(lib.getvalue, "PQgetvalue");
        resolve(lib.nfields, "PQnfields");
        resolve(lib.notifies, "PQnotifies");
        resolve(lib.ntuples, "PQntuples");
        resolve(lib.resultErrorField, "PQresultErrorField");
        resolve(lib.resultStatus, "PQresultStatus");
        resolve(lib.sendQuery, "PQsendQuery");
        resolve(lib.setClientEncoding, "PQsetClientEncoding");
        resolve(lib.setNoticeProcessor, "PQsetNoticeProcessor");
        resolve(lib.socket, "PQsocket");
        resolve(lib.status, "PQstatus");
        return lib;
    }();
    return lib;
}

}  // namespace

namespace {

// libpq's messages run over several lines ("connection to server on socket
// ... failed: FATAL:  database \"x\" does not exist\n"); the first line
// without its preamble is what the user needs.
std::string firstLine(std::string_view text) {
    std::string s(text.substr(0, text.find('\n')));
    if (auto p = s.find(" failed: "); s.starts_with("connection to server") && p != std::string::npos)
        s.erase(0, p + 9);
    for (const char* lead : {"FATAL:  ", "ERROR:  "})
        if (s.starts_with(lead)) s.erase(0, std::string_view(lead).size());
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s.empty() ? std::string("no reason given") : s;
}

struct ConnInfo {
    PQconninfoOption* options = nullptr;
    ~ConnInfo() { pq().conninfoFree(options); }
    const char* get(std::string_view key) const {
        for (PQconninfoOption* o = options; o && o->keyword; ++o)
            if (key == o->keyword && o->val && *o->val) return o->val;
        return nullptr;
    }
};

// A message of libpq's may quote the connection string it was given (a URI
// it cannot read, say), and with it a password: both are taken out.
std::string scrub(std::string msg, const std::string& target) {
    auto cut = [&](const std::string& secret, const char* instead) {
        if (secret.empty()) return;
        for (std::size_t p = msg.find(secret); p != std::string::npos; p = msg.find(secret, p))
            msg.replace(p, secret.size(), instead), p += std::string_view(instead).size();
    };
    cut(target, "(the connection string)");
    char* err = nullptr;
    ConnInfo info{pq().conninfoParse(target.c_str(), &err)};
    pq().freemem(err);
    // A very short password would cut letters out of every word; libpq only
    // ever quotes one inside the connection string, which is gone already.
    if (const char* pw = info.get("password"); pw && std::string_view(pw).size() >= 4) cut(pw, "(the password)");
    return msg;
}

bool isUri(std::string_view s) { return s.starts_with("postgresql://") || s.starts_with("postgres://"); }

}  // namespace

bool looksLikeServer(std::string_view database) {
    if (isUri(database)) return true;
    const auto eq = database.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    // keyword=value: the keyword is a word of letters and underscores.
    const std::string_view key = database.substr(0, eq);
    return key.find_first_not_of("abcdefghijklmnopqrstuvwxyz_ \t") == std::string_view::npos &&
           key.find_first_not_of(" \t") != std::string_view::npos;
}

bool holdsPassword(const std::string& target) {
    char* err = nullptr;
    ConnInfo info{pq().conninfoParse(target.c_str(), &err)};
    pq().freemem(err);
    // One that cannot be read may hold one all the same.
    return !info.options || info.get("password") != nullptr;
}

bool isPostgresTarget(std::string_view database) {
    if (isUri(database)) return true;
    // A connection string is keyword=value pairs; a name of an existing file
    // is a file, whatever it looks like. One that libpq cannot read is still
    // a connection string (said so when it is used), never a file name that
    // a message would quote with the password in it.
    if (!looksLikeServer(database)) return false;
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::path(std::string(database)), ec)) return false;
    const std::string text(database);
    char* err = nullptr;
    ConnInfo info{pq().conninfoParse(text.c_str(), &err)};
    pq().freemem(err);
    if (info.options) return true;
    // Unreadable, it is still a connection string when it names any of libpq's keywords.
    ConnInfo known{pq().conndefaults()};
    for (PQconninfoOption* o = known.options; o && o->keyword; ++o)
        for (std::size_t at = text.find(o->keyword); at != std::string::npos; at = text.find(o->keyword, at + 1)) {
            const std::size_t after = text.find_first_not_of(" \t", at + std::strlen(o->keyword));
            const bool starts = at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t';
            if (starts && after != std::string::npos && text[after] == '=') return true;
        }
    return false;
}

namespace {

// The server's notices (a connection ended by a shutdown, say) would go to
// standard error by default; what matters reaches the caller as an error.
void dropNotice(void*, const char*) {}

}  // namespace

std::string describeTarget(const std::string& target) {
    char* err = nullptr;
    ConnInfo info{pq().conninfoParse(target.c_str(), &err)};
    pq().freemem(err);
    if (!info.options) return "the PostgreSQL server (the connection string cannot be read)";
    // What libpq would take for what is left out: the environment, then its defaults.
    auto pick = [&](const char* key, const char* env, const char* fallback) -> std::string {
        if (const char* v = info.get(key)) return v;
        if (const char* v = std::getenv(env); v && *v) return v;
        return fallback;
    };
    const std::string user = pick("user", "PGUSER", "");
    std::string out = "the PostgreSQL database " + pick("dbname", "PGDATABASE", user.empty() ? "(default)" : user.c_str());
    if (!user.empty()) out += " as " + user;
    const std::string host = pick("host", "PGHOST", "");
    out += " on " + (host.empty() ? std::string("the local socket") : host);
    if (const char* port = info.get("port")) out += std::string(" port ") + port;
    return out;
}

// ---- PgResult ----

PgResult::~PgResult() { pq().clear(m_r); }

PgResult& PgResult::operator=(PgResult&& o) noexcept {
    if (this != &o) {
        pq().clear(m_r);
        m_r = o.m_r;
        o.m_r = nullptr;
    }
    return *this;
}

int PgResult::rows() const { return m_r ? pq().ntuples(m_r) : 0; }
int PgResult::columns() const { return m_r ? pq().nfields(m_r) : 0; }

std::optional<std::string> PgResult::text(int row, int col) const {
    if (pq().getisnull(m_r, row, col)) return std::nullopt;
    return std::string(pq().getvalue(m_r, row, col), static_cast<std::size_t>(pq().getlength(m_r, row, col)));
}

long long PgResult::integer(int row, int col) const { return std::atoll(pq().getvalue(m_r, row, col)); }

long long PgResult::affected() const {
    const char* n = m_r ? pq().cmdTuples(m_r) : "";
    return *n ? std::atoll(n) : 0;
}

// ---- PgConnection ----

PgConnection::PgConnection(std::string target) : m_target(std::move(target)), m_described(describeTarget(m_target)) {
    // The target's own connect_timeout (or libpq's variable for it) is the
    // deadline of every call when the user set no other.
    m_deadlineMs = s_deadlineMs;
    if (!s_deadlineSet) {
        char* err = nullptr;
        ConnInfo info{pq().conninfoParse(m_target.c_str(), &err)};
        pq().freemem(err);
        const char* own = info.get("connect_timeout");
        if (!own) own = std::getenv("PGCONNECT_TIMEOUT");
        if (own && std::atoi(own) > 0) m_deadlineMs = std::min(std::atoi(own), 86'400) * 1000;
    }
    reconnect();
}

PgConnection::PgConnection(Place place, const std::atomic<bool>& stop)
    : m_password(std::move(place.password)),
      m_deadlineMs(place.deadlineMs),
      m_target(std::move(place.target)),
      m_described(describeTarget(m_target)),
      m_stop(&stop) {
    reconnect();
}

int PgConnection::s_deadlineMs = PgConnection::kDefaultDeadlineMs;
bool PgConnection::s_deadlineSet = false;
PgConnection::WaitHook PgConnection::s_waitHook;
PgConnection::PasswordPrompt PgConnection::s_passwordPrompt;

void PgConnection::setDeadline(int ms) {
    s_deadlineSet = ms > 0;
    s_deadlineMs = ms > 0 ? ms : kDefaultDeadlineMs;
}

std::string PgConnection::noAnswer() const {
    if (m_cancelled) return "stopped waiting for the server";
    const int s = m_deadlineMs / 1000;
    return "the server does not answer (waited " + (s ? std::to_string(s) + " s" : std::to_string(m_deadlineMs) + " ms") + ")";
}

// Waits until the socket is ready for `events`, in slices, telling the wait
// hook after each one; false when the deadline passed or the hook said stop.
bool PgConnection::waitSocket(short events, Clock::time_point until, int& step) {
    constexpr int kSliceMs = 50;
    m_cancelled = false;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
            endWait(step);
            return false;
        }
        pollfd p{pq().socket(m_conn), events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
        if (n != 0) return true;  // ready, or an error libpq will report
        ++step;
        // Another thread's connection is stopped by its flag; the event loop's by the hook.
        if (m_stop ? m_stop->load() : s_waitHook && !s_waitHook(m_described, step * kSliceMs)) {
            m_cancelled = true;
            endWait(step);
            return false;
        }
    }
}

void PgConnection::endWait(int& step) {
    if (step && s_waitHook && !m_stop) s_waitHook(m_described, -1);
    step = 0;
}

// The answer to what was just sent, read within the deadline. Past it the
// connection is given up (the server rolls back what it was doing when it
// notices) and the next call connects again.
pg_result* PgConnection::answer() {
    const auto until = Clock::now() + std::chrono::milliseconds(m_deadlineMs);
    int step = 0;
    auto giveUp = [&](pg_result* kept) {
        pq().clear(kept);
        pq().finish(m_conn);
        m_conn = nullptr;
        m_broken = true;
        throw PgError(m_described + ": " + noAnswer(), "", true);
    };
    for (int f; (f = pq().flush(m_conn)) != 0;) {
        if (f < 0) return nullptr;
        if (!waitSocket(POLLIN | POLLOUT, until, step)) giveUp(nullptr);
        if (!pq().consumeInput(m_conn)) return nullptr;
    }
    pg_result* kept = nullptr;
    while (true) {
        while (pq().isBusy(m_conn)) {
            if (!waitSocket(POLLIN, until, step)) giveUp(kept);
            if (!pq().consumeInput(m_conn)) {
                endWait(step);
                pq().clear(kept);
                return nullptr;
            }
        }
        pg_result* r = pq().getResult(m_conn);
        if (!r) break;
        // Of several statements' results, the first failure or else the last one.
        const ExecStatusType s = kept ? pq().resultStatus(kept) : PGRES_COMMAND_OK;
        if (kept && s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
            pq().clear(r);
        } else {
            pq().clear(kept);
            kept = r;
        }
    }
    endWait(step);
    return kept;
}

PgConnection::~PgConnection() { pq().finish(m_conn); }

void PgConnection::reconnect() {
    pq().finish(m_conn);
    m_conn = nullptr;
    m_broken = false;
    m_prepared.clear();
    // libpq reads a URI and a keyword=value string alike. One it cannot read
    // is refused here, with libpq's reason less what it quotes of the text,
    // which may be a piece of the password.
    {
        char* err = nullptr;
        ConnInfo info{pq().conninfoParse(m_target.c_str(), &err)};
        std::string why = err ? firstLine(err) : "no reason given";
        pq().freemem(err);
        if (!info.options) {
            for (std::size_t open = why.find('"'); open != std::string::npos; open = why.find('"', open + 5)) {
                const std::size_t close = why.find('"', open + 1);
                why.replace(open, close == std::string::npos ? std::string::npos : close - open + 1, "\"...\"");
            }
            throw PgError("cannot connect to " + m_described + ": " + why, "", true);
        }
    }
    // Connected step by step, so that the wait has the deadline and the wait
    // hook; a password the user typed at the prompt goes beside the target,
    // never into it.
    const char* keys[] = {"dbname", "password", nullptr};
    const char* values[] = {m_target.c_str(), m_password ? m_password->c_str() : nullptr, nullptr};
    if (!m_password) keys[1] = nullptr;
    m_conn = pq().connectStartParams(keys, values, 1);
    if (!m_conn) throw PgError("cannot connect to " + m_described + ": out of memory", "", true);
    const auto until = Clock::now() + std::chrono::milliseconds(m_deadlineMs);
    int step = 0;
    for (PostgresPollingStatusType st = PGRES_POLLING_WRITING;
         pq().status(m_conn) != CONNECTION_BAD && st != PGRES_POLLING_OK && st != PGRES_POLLING_FAILED;) {
        if (!waitSocket(st == PGRES_POLLING_READING ? POLLIN : POLLOUT, until, step)) {
            pq().finish(m_conn);
            m_conn = nullptr;
            throw PgError("cannot connect to " + m_described + ": " + noAnswer(), "", true);
        }
        st = pq().connectPoll(m_conn);
    }
    endWait(step);
    if (pq().status(m_conn) != CONNECTION_OK) {
        std::string why = scrub(firstLine(pq().errorMessage(m_conn)), m_target);
        if (m_password) why = scrub(std::move(why), "password='" + *m_password + "'");
        // The server asks for a password that neither the target, PGPASSWORD
        // nor ~/.pgpass gave: the prompt asks the user, once.
        const bool ask = pq().connectionNeedsPassword(m_conn) && !m_password && s_passwordPrompt && !m_stop;
        pq().finish(m_conn);
        m_conn = nullptr;
        if (ask) {
            if (std::optional<std::string> typed = s_passwordPrompt(m_described)) {
                m_password = std::move(typed);
                try {
                    reconnect();
                    return;
                } catch (const PgError&) {
                    m_password.reset();
                    throw;
                }
            }
        }
        throw PgError("cannot connect to " + m_described + ": " + why, "", true);
    }
    pq().setNoticeProcessor(m_conn, dropNotice, nullptr);
    pq().setnonblocking(m_conn, 1);
    // Messages come in English and values in one format whatever the server's settings.
    // Only a superuser may set lc_messages; anyone else gets the server's own.
    for (const char* set : {"SET client_min_messages = warning", "SET lc_messages = 'C'"}) {
        try {
            script(set);
        } catch (const PgError& e) {
            if (e.connectionLost()) throw;
        }
    }
    pq().setClientEncoding(m_conn, "UTF8");
    const bool again = !m_channels.empty();
    const std::vector<std::string> channels = std::move(m_channels);
    m_channels.clear();
    for (const std::string& c : channels) listen(c);
    if (again) {
        m_missed = true;
        m_taken.clear();
        // What was missed is told as a change to the whole table.
        m_details.clear();
        m_standsFor.clear();
    }
}

int PgConnection::socket() const { return m_conn ? pq().socket(m_conn) : -1; }

bool PgConnection::lost() const { return !m_conn || m_broken || pq().status(m_conn) != CONNECTION_OK; }

void PgConnection::fail(pg_result* r, const std::string& what) {
    const char* stateField = r ? pq().resultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = stateField ? stateField : "";
    const char* primary = r ? pq().resultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string msg = primary ? std::string(primary) : firstLine(m_conn ? pq().errorMessage(m_conn) : "not connected");
    if (const char* detail = r ? pq().resultErrorField(r, PG_DIAG_MESSAGE_DETAIL) : nullptr) {
        std::string d = firstLine(detail);
        if (!d.empty() && d != "no reason given") msg += " (" + d + ")";
    }
    pq().clear(r);
    msg = scrub(std::move(msg), m_target);
    // A server that went down answers with a shutdown error (class 57P), or with nothing at all.
    const bool gone = lost() || code.empty() || code.starts_with("08") || code.starts_with("57P");
    if (gone) {
        msg = "the connection to " + m_described + " was lost";
        m_broken = true;
    }
    throw PgError(what.empty() ? msg : what + ": " + msg, code, gone);
}

PgResult PgConnection::check(pg_result* r, const std::string& what) {
    const ExecStatusType s = r ? pq().resultStatus(r) : PGRES_FATAL_ERROR;
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) fail(r, what);
    return PgResult(r);
}

PgResult PgConnection::query(const std::string& sql, const std::vector<std::optional<std::string>>& params) {
    if (!m_conn) throw PgError("the connection to " + m_described + " was lost", "", true);
    if (!m_dropBeforeReply.empty() && sql == m_dropBeforeReply) {
        m_dropBeforeReply.clear();
        // The statement reaches the server and its reply comes back, but the
        // connection breaks before this end reads it.
        pq().sendQuery(m_conn, sql.c_str());
        pq().flush(m_conn);
        pollfd p{socket(), POLLIN, 0};
        ::poll(&p, 1, 5000);
        pq().finish(m_conn);
        m_conn = nullptr;
        m_broken = true;
        if (const auto then = std::exchange(m_afterDrop, {})) then();
        throw PgError("the connection to " + m_described + " was lost", "", true);
    }
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (const auto& p : params) {
        values.push_back(p ? p->c_str() : nullptr);
        lengths.push_back(p ? static_cast<int>(p->size()) : 0);
    }
    if (!pq().sendQueryParams(m_conn, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                              lengths.data(), nullptr, 0))
        fail(nullptr, "");
    return check(answer(), "");
}

void PgConnection::script(const std::string& sql) {
    if (!m_conn) throw PgError("the connection to " + m_described + " was lost", "", true);
    if (!pq().sendQuery(m_conn, sql.c_str())) fail(nullptr, "");
    check(answer(), "");
}

PgResult PgConnection::prepared(const std::string& name, const std::string& sql,
                                const std::vector<std::optional<std::string>>& params) {
    if (!m_conn) throw PgError("the connection to " + m_described + " was lost", "", true);
    if (std::find(m_prepared.begin(), m_prepared.end(), name) == m_prepared.end()) {
        if (!pq().sendPrepare(m_conn, name.c_str(), sql.c_str(), static_cast<int>(params.size()), nullptr)) fail(nullptr, "");
        check(answer(), "");
        m_prepared.push_back(name);
    }
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (const auto& p : params) {
        values.push_back(p ? p->c_str() : nullptr);
        lengths.push_back(p ? static_cast<int>(p->size()) : 0);
    }
    if (!pq().sendQueryPrepared(m_conn, name.c_str(), static_cast<int>(params.size()), values.data(), lengths.data(),
                                nullptr, 0))
        fail(nullptr, "");
    return check(answer(), "");
}

void PgConnection::listen(const std::string& channel) {
    if (std::find(m_channels.begin(), m_channels.end(), channel) != m_channels.end()) return;
    query("LISTEN " + quoteIdentifier(channel));
    m_channels.push_back(channel);
}

void PgConnection::pollNotifications() {
    if (!m_conn || !pq().consumeInput(m_conn) || pq().status(m_conn) != CONNECTION_OK) {
        m_broken = true;
        throw PgError("the connection to " + m_described + " was lost", "", true);
    }
    const int own = pq().backendPID(m_conn);
    while (PGnotify* n = pq().notifies(m_conn)) {
        const std::string_view payload = n->extra;
        // A detail comes just before the plain notice it stands for; any other
        // notice from that sender in between ends what it stands for.
        const auto standing = std::find_if(m_standsFor.begin(), m_standsFor.end(),
                                           [&](const Detail& d) { return d.sender == n->be_pid; });
        const bool covered = standing != m_standsFor.end() && standing->payload == payload;
        if (standing != m_standsFor.end()) m_standsFor.erase(standing);
        if (const std::size_t cut = payload.find('\n'); cut != std::string_view::npos) {
            m_details.push_back({n->be_pid, std::string(payload)});
            m_standsFor.push_back({n->be_pid, std::string(payload.substr(0, cut))});
            pq().freemem(n);
            continue;
        }
        if (covered) {
            pq().freemem(n);
            continue;
        }
        if (std::find(m_pending.begin(), m_pending.end(), n->extra) == m_pending.end()) m_pending.emplace_back(n->extra);
        if (n->be_pid != own && std::find(m_fromOthers.begin(), m_fromOthers.end(), n->extra) == m_fromOthers.end())
            m_fromOthers.emplace_back(n->extra);
        pq().freemem(n);
    }
}

bool PgConnection::awaitNotification(const std::string& payload, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (true) {
        pollNotifications();
        if (std::find(m_pending.begin(), m_pending.end(), payload) != m_pending.end()) {
            std::erase(m_pending, payload);
            std::erase(m_fromOthers, payload);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{socket(), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
    }
}

std::vector<std::string> PgConnection::takeDetails(const std::string& payload, Sender from) {
    std::vector<std::string> out;
    const std::string prefix = payload + "\n";
    const int own = m_conn ? pq().backendPID(m_conn) : -1;
    std::erase_if(m_details, [&](const Detail& d) {
        if (!d.payload.starts_with(prefix)) return false;
        if (from == Sender::Anyone || d.sender != own) out.push_back(d.payload.substr(prefix.size()));
        return true;
    });
    return out;
}

bool PgConnection::takeNotification(const std::string& payload, Sender from) {
    const bool others = std::erase(m_fromOthers, payload) > 0;
    const bool any = std::erase(m_pending, payload) > 0;
    if (m_missed && std::find(m_taken.begin(), m_taken.end(), payload) == m_taken.end()) {
        m_taken.push_back(payload);
        return true;
    }
    return from == Sender::Anyone ? any : others;
}

}  // namespace tabulon
