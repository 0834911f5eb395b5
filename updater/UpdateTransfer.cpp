/*
 * Holds the checks on addresses, checksums and versions, and the limits that the checker's
 * transfers run under. A caller first tests the address, builds the request with request(), and
 * hands the running reply to limitDuration(). The time limits are process-wide variables read when
 * a request is built or a deadline is looked up, so changing them leaves running transfers alone.
 */
#include "updater/UpdateTransfer.h"

#include <QApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace UpdateTransfer {

bool isSecureAddress(const QUrl& url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && !url.host().isEmpty();
}

bool isSha256Hex(const QString& text)
{
    if (text.size() != 64)
        return false;
    // Compared by character code, so that digits of other scripts, which QChar::isDigit() would
    // accept, do not pass.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

bool isPlainVersion(const QString& text)
{
    if (text.isEmpty() || text.size() > kMaxVersionLength)
        return false;
    // True while the last character read was a digit. A dot needs it and clears it, so ".1" and
    // "1..2" fail at the dot, and "1." fails at the end, where the flag is still false.
    bool digitBefore = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') {
            digitBefore = true;
        } else if (u == '.' && digitBefore) {
            digitBefore = false;
        } else {
            return false;
        }
    }
    return digitBefore;
}

namespace {
int g_stallTimeoutMs = kDefaultStallTimeoutMs;
int g_documentDeadlineMs = kDefaultDocumentDeadlineMs;
int g_downloadDeadlineMs = kDefaultDownloadDeadlineMs;
const char* const kPastDeadline = "pxPastDeadline";
} // namespace

int documentDeadlineMs()
{
    return g_documentDeadlineMs;
}

void setDocumentDeadlineMs(int milliseconds)
{
    g_documentDeadlineMs = milliseconds;
}

int downloadDeadlineMs()
{
    return g_downloadDeadlineMs;
}

void setDownloadDeadlineMs(int milliseconds)
{
    g_downloadDeadlineMs = milliseconds;
}

void limitDuration(QNetworkReply* reply, int milliseconds)
{
    // Owned by the reply: it goes with it and never fires for another one.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    // Never early: a coarse timer may fire a twentieth before its time.
    deadline->setTimerType(Qt::PreciseTimer);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply] {
        // A finished reply can live on until its deferred deletion; it must not be marked as late.
        if (reply->isFinished())
            return;
        // Marked before the abort: abort() emits finished(), and handlers running inside that call
        // may already ask pastDeadline().
        reply->setProperty(kPastDeadline, true);
        reply->abort();
    });
    deadline->start(milliseconds);
}

bool pastDeadline(const QNetworkReply* reply)
{
    return reply->property(kPastDeadline).toBool();
}

int stallTimeoutMs()
{
    return g_stallTimeoutMs;
}

void setStallTimeoutMs(int milliseconds)
{
    g_stallTimeoutMs = milliseconds;
}

QNetworkRequest request(const QUrl& url, const QString& userAgent)
{
    QNetworkRequest request(url);
    if (!userAgent.isEmpty())
        request.setRawHeader("User-Agent", userAgent.toUtf8());
    // Starting from https, this policy follows redirects to https addresses only.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(g_stallTimeoutMs);
    return request;
}

void closeApplication()
{
    QApplication::closeAllWindows();
    // A window that refused to close is still visible here, and one is enough to keep the
    // application running.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->isWindow())
            return;
    }
    QCoreApplication::quit();
}

} // namespace UpdateTransfer
