/*
 * Serves HTTP on a loopback port chosen by the system: each accepted socket gets its own buffer,
 * onReadyRead parses one complete request at a time, records it and either answers it at once with
 * status or keeps it in _held until answerHeld. Every answer has a fixed two-byte JSON body and
 * closes the connection.
 */
#include "support/test_http_server.h"

#include <QHostAddress>

#include <stdexcept>

namespace quilra::test {

TestHttpServer::TestHttpServer()
{
    if (!_server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the test HTTP server cannot listen");
    QObject::connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            ++connections;
            // Parenting to the server deletes the sockets with it.
            socket->setParent(this);
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        }
    });
}

QString TestHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort());
}

void TestHttpServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& buffer = _buffers[socket];
    buffer += socket->readAll();
    // Until the blank line ending the headers has arrived, the bytes wait in the buffer for the
    // next read.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    request.method = start.value(0);
    request.path = start.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // A body shorter than Content-Length (0 when absent) also waits; only complete requests are
    // recorded and removed from the buffer.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    requests.append(request);
    if (status)
        answer(socket, *status);
    else
        _held.append(socket);
}

void TestHttpServer::answerHeld(int statusCode)
{
    // The list is emptied first; QPointer skips sockets already deleted.
    for (const QPointer<QTcpSocket>& socket : std::exchange(_held, {})) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            answer(socket, statusCode);
    }
}

void TestHttpServer::answer(QTcpSocket* socket, int statusCode)
{
    QByteArray response = "HTTP/1.1 " + QByteArray::number(statusCode) + " Test\r\n"
                          "Content-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n";
    if (statusCode >= 300 && statusCode < 400)
        response += "Location: /elsewhere\r\n";
    response += "\r\n{}";
    socket->write(response);
    socket->disconnectFromHost();
}

} // namespace quilra::test
