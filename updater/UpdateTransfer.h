#pragma once

#include <QString>

class QNetworkReply;
class QNetworkRequest;
class QUrl;

// What every transfer of the update checker shares: only HTTPS addresses,
// redirects followed by the network layer (never to a less safe address, at
// most kMaxRedirects hops), a transfer that stalls for stallTimeoutMs() ends,
// one that is still going at its deadline ends too (however steadily a
// server trickles), and the one way the checker ends the application.
namespace UpdateTransfer {

inline constexpr int kMaxRedirects = 5;
inline constexpr int kDefaultStallTimeoutMs = 30000;
// The update document is small; anything larger is refused.
inline constexpr qint64 kMaxDocumentBytes = 1024 * 1024;
// The longest a whole transfer may take, redirects included: the update
// document, and an installer (which may be large, on a slow line).
inline constexpr int kDefaultDocumentDeadlineMs = 60 * 1000;
inline constexpr int kDefaultDownloadDeadlineMs = 30 * 60 * 1000;
// A version the document gives: at most this many characters.
inline constexpr int kMaxVersionLength = 32;

// True for a valid https address with a host; nothing else is fetched.
bool isSecureAddress(const QUrl& url);

// True for a SHA-256 written as 64 hexadecimal digits.
bool isSha256Hex(const QString& text);

// True for a version as the checker accepts it from a document: numbers
// of decimal digits joined by single dots ("1.10.2"), kMaxVersionLength
// characters at most.
bool isPlainVersion(const QString& text);

// How long a transfer may go without receiving anything before it ends
// (kDefaultStallTimeoutMs unless set); applies to requests made afterwards.
int stallTimeoutMs();
void setStallTimeoutMs(int milliseconds);

// The deadlines of the two kinds of transfer (the defaults above unless
// set); each applies to transfers started afterwards.
int documentDeadlineMs();
void setDocumentDeadlineMs(int milliseconds);
int downloadDeadlineMs();
void setDownloadDeadlineMs(int milliseconds);

// Aborts the reply if it has not finished within the given time; the reply
// then ends with OperationCanceledError and pastDeadline() tells it apart.
void limitDuration(QNetworkReply* reply, int milliseconds);
bool pastDeadline(const QNetworkReply* reply);

// A GET request for the address with the checker's transfer rules and, when
// userAgent is not empty, that User-Agent header.
QNetworkRequest request(const QUrl& url, const QString& userAgent);

// Ends the application the way the user would: every window is asked to
// close (so an editor with unsaved changes asks first), and only when all
// of them have closed does the application quit. A window that refuses
// keeps the application running.
void closeApplication();

} // namespace UpdateTransfer
