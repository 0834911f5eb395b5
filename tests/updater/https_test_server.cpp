/*
 * Takes a TLS connection through one request to one canned response: onConnection hooks up the
 * socket, onReadable gathers bytes until the request head is complete and looks up the route
 * table, and respond writes the answer whole, in timed pieces or cut short by a stall. All of it
 * runs from signals, so a test must keep its event loop turning for an answer to go out. Routes
 * can be added or replaced between requests, because the table is read when a request arrives.
 * trustTestCertificate changes the default TLS configuration of the whole process, so it has to
 * run before the requests that rely on it.
 */
#include "updater/https_test_server.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include <memory>

namespace pxtest {

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // qFatal ends the process here, so an absent fixture file is reported by its path and not as a
    // puzzling handshake failure later.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("test certificate missing: %s", qPrintable(path));
    return file.readAll();
}

} // namespace

QString certificateDir()
{
    return QStringLiteral(PX_TEST_GENERATED_DIR "/updater");
}

void trustTestCertificate()
{
    // defaultConfiguration returns a copy; the added certificate counts only once the copy is set
    // back as the default.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(certificateDir() + QStringLiteral("/trusted.crt")));
    QSslConfiguration::setDefaultConfiguration(config);
}

HttpsTestServer::HttpsTestServer(const QString& certificatePath, const QString& keyPath)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(readAll(certificatePath), QSsl::Pem));
    // The key has to be an elliptic-curve key in PEM form; a key of another kind would load as a
    // null key and handshakes would fail.
    config.setPrivateKey(QSslKey(readAll(keyPath), QSsl::Ec, QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(config);
    m_server.setHandshakeTimeout(5000);
    // This signal comes after the TLS handshake, so the sockets onConnection takes are already
    // encrypted and m_connections counts completed handshakes, not bare TCP connections.
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, &HttpsTestServer::onConnection);
}

HttpsTestServer::~HttpsTestServer()
{
    m_server.close();
}

bool HttpsTestServer::listen()
{
    // Port 0 lets the system choose a free port, so test binaries can run side by side; port() and
    // url() are meaningful only after this call.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 HttpsTestServer::port() const
{
    return m_server.serverPort();
}

QString HttpsTestServer::url(const QString& path) const
{
    // The path goes in last, so a percent escape in it, such as %2F, is not taken for a place
    // marker by a later arg().
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path);
}

void HttpsTestServer::route(const QByteArray& path, const HttpResponse& response)
{
    m_routes.insert(path, response);
}

HttpResponse HttpsTestServer::ok(const QByteArray& body)
{
    HttpResponse r;
    r.body = body;
    return r;
}

HttpResponse HttpsTestServer::redirect(int status, const QString& location)
{
    HttpResponse r;
    r.status = status;
    r.reason = "Redirect";
    r.headers.append({"Location", location.toUtf8()});
    // A body, as servers send, which is not the document.
    r.body = "<html>moved</html>";
    return r;
}

void HttpsTestServer::onConnection()
{
    while (m_server.hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection());
        if (!socket)
            continue;
        ++m_connections;
        // The partial request head is kept on the socket itself, so connections open at the same
        // time do not mix and the buffer goes when the socket does.
        socket->setProperty("pxBuffer", QByteArray());
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // Data may have come in before readyRead was connected; without this call such a request
        // could wait for a signal that has already passed.
        if (socket->bytesAvailable() > 0)
            onReadable(socket);
    }
}

void HttpsTestServer::onReadable(QSslSocket* socket)
{
    QByteArray buffer = socket->property("pxBuffer").toByteArray() + socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("pxBuffer", buffer);
        return;
    }
    socket->setProperty("pxBuffer", QByteArray());
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    // "GET /update.json HTTP/1.1" gives the method GET and the path /update.json; value() yields
    // an empty array where a part is absent.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    HttpRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    m_requests.append(request);
    HttpResponse response;
    // The match is exact and includes the query, and a path's own route wins over "*".
    if (m_routes.contains(request.path)) {
        response = m_routes.value(request.path);
    } else if (m_routes.contains("*")) {
        response = m_routes.value("*");
    } else {
        response.status = 404;
        response.reason = "Not Found";
        response.body = "not found";
    }
    respond(socket, response);
}

void HttpsTestServer::respond(QSslSocket* socket, const HttpResponse& response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (response.sendContentLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    // A stall takes precedence over trickling. The head has already announced the full body size
    // if sendContentLength is set, so the client goes on waiting for the rest.
    if (response.stallAfter >= 0) {
        socket->write(response.body.left(response.stallAfter));
        return;
    }
    if (response.trickleBytes <= 0) {
        socket->write(response.body);
        // disconnectFromHost sends what is still queued before it closes, so the body is not cut
        // off.
        socket->disconnectFromHost();
        return;
    }
    // The timer belongs to the socket, so a client that hangs up early takes the timer with it and
    // no piece is written to a deleted socket.
    auto* timer = new QTimer(socket);
    auto offset = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [socket, timer, offset, response] {
        // mid() shortens the last piece to what is left. A body of 65536 bytes in pieces of 4096
        // takes 16 ticks, the first one a full interval after the head.
        socket->write(response.body.mid(*offset, response.trickleBytes));
        *offset += response.trickleBytes;
        if (*offset >= response.body.size()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start(response.trickleIntervalMs);
}

} // namespace pxtest
