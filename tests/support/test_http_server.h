#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

namespace quilra::test {

// A minimal HTTP/1.1 server on 127.0.0.1 (a free port), for tests only. It records each
// complete request and answers it with `status`, or holds it unanswered while that is none.
class TestHttpServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    TestHttpServer();

    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

    std::optional<int> status = 200;
    QList<Request> requests;
    int connections = 0;

    // Answers every request held so far.
    void answerHeld(int statusCode);

private:
    void onReadyRead(QTcpSocket* socket);
    static void answer(QTcpSocket* socket, int statusCode);

    QTcpServer _server;
    QMap<QTcpSocket*, QByteArray> _buffers;
    QList<QPointer<QTcpSocket>> _held;
};

} // namespace quilra::test
