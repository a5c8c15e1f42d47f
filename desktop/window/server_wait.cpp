#include "desktop/window/server_wait.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>

#include "data/postgresql.h"
#include "engine/value.h"

namespace tabulon::desktop {

namespace {

constexpr int kShowAfterMs = 500;
bool g_waiting = false;
QPointer<QProgressDialog> g_box;

bool waitForServer(const std::string& server, int elapsedMs) {
    if (elapsedMs < 0) {
        g_waiting = false;
        delete g_box;
        return true;
    }
    g_waiting = true;
    if (!g_box && elapsedMs >= kShowAfterMs) {
        g_box = new QProgressDialog(QString::fromStdString("Waiting for " + escapeControls(server) + "…"),
                                    QObject::tr("Stop Waiting"), 0, 0, QApplication::activeWindow());
        g_box->setWindowTitle(QObject::tr("Waiting for the server"));
        g_box->setWindowModality(Qt::ApplicationModal);
        g_box->setMinimumDuration(0);
        g_box->show();
    }
    // Before the box shows, only painting and the like; with it, its button too
    // (being modal, it keeps the keys and the mouse from every other window).
    QCoreApplication::processEvents(g_box ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents, 30);
    return !(g_box && g_box->wasCanceled());
}

}  // namespace

// A password the server asks for and nothing else gave, typed into a box
// that shows no letters.
std::optional<std::string> askPassword(const std::string& server) {
    bool ok = false;
    const QString pw = QInputDialog::getText(QApplication::activeWindow(), QObject::tr("Password"),
                                             QString::fromStdString("The password for " + escapeControls(server) + ":"),
                                             QLineEdit::Password, QString(), &ok);
    if (!ok) return std::nullopt;
    return pw.toStdString();
}

void installServerWait() {
    PgConnection::setWaitHook(waitForServer);
    PgConnection::setPasswordPrompt(askPassword);
}

bool serverWaitActive() { return g_waiting; }

}  // namespace tabulon::desktop
