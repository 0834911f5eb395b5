#include "updater/UpdateTransfer.h"

#include <QApplication>
#include <QNetworkRequest>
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
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

namespace {
int g_stallTimeoutMs = kDefaultStallTimeoutMs;
} // namespace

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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(g_stallTimeoutMs);
    return request;
}

void closeApplication()
{
    QApplication::closeAllWindows();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->isWindow())
            return;
    }
    QCoreApplication::quit();
}

} // namespace UpdateTransfer
