#pragma once

// A small HTTPS server on 127.0.0.1 for the update checker's tests: Qt's TLS
// server with a certificate the fixture script made, answering GET requests
// from a table of canned responses, recording every request it reads.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSslServer>
#include <QString>

class QSslSocket;

namespace pxtest {

struct HttpResponse
{
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Without a Content-Length the body ends when the connection closes.
    bool sendContentLength = true;
    // Bytes per piece and milliseconds between pieces; 0 sends all at once.
    int trickleBytes = 0;
    int trickleIntervalMs = 0;
    // Sends the head and this many bytes of the body, then nothing more
    // (the connection stays open); negative sends everything.
    qsizetype stallAfter = -1;
};

struct HttpRequest
{
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
};

class HttpsTestServer : public QObject
{
    Q_OBJECT
public:
    // The certificate and key (PEM) the server presents.
    HttpsTestServer(const QString& certificatePath, const QString& keyPath);
    ~HttpsTestServer() override;

    bool listen();
    quint16 port() const;
    // "https://127.0.0.1:<port><path>"
    QString url(const QString& path) const;

    // The response to a path (with its query); "*" answers every other one.
    void route(const QByteArray& path, const HttpResponse& response);
    QList<HttpRequest> requests() const { return m_requests; }
    int connectionCount() const { return m_connections; }

    static HttpResponse ok(const QByteArray& body);
    static HttpResponse redirect(int status, const QString& location);

private:
    void onConnection();
    void onReadable(QSslSocket* socket);
    void respond(QSslSocket* socket, const HttpResponse& response);

    QSslServer m_server;
    QMap<QByteArray, HttpResponse> m_routes;
    QList<HttpRequest> m_requests;
    int m_connections = 0;
};

// The certificates the fixture script writes (trusted.crt is added to the
// trusted roots by trustTestCertificate; untrusted.crt never is).
QString certificateDir();
// Adds the trusted test certificate to the default TLS configuration, the
// one every request starts from.
void trustTestCertificate();

} // namespace pxtest
