#pragma once

// Test doubles for the library controller: EXIF reads and folder listings that wait until
// the test resolves them, and a folder chooser with a prepared answer.

#include "domain/exif_data.h"
#include "features/library/library_controller.h"
#include "platform/desktop/file_chooser.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quilra::test {

// A value the test hands over later, or a failure.
template<typename T>
class Pending {
public:
    Pending() { _promise.start(); }
    ~Pending()
    {
        if (!_settled)
            fail(QStringLiteral("abandoned"));
    }

    void resolve(T value)
    {
        _promise.addResult(Outcome{std::move(value), {}});
        settle();
    }
    void fail(const QString& error)
    {
        _promise.addResult(Outcome{T{}, error});
        settle();
    }
    bool settled() const { return _settled; }

    struct Outcome {
        T value;
        std::optional<QString> error;
    };
    QFuture<Outcome> future() { return _promise.future(); }

private:
    void settle()
    {
        _settled = true;
        _promise.finish();
    }

    QPromise<Outcome> _promise;
    bool _settled = false;
};

template<typename T>
QCoro::Task<T> awaitPending(QFuture<typename Pending<T>::Outcome> future)
{
    typename Pending<T>::Outcome outcome = co_await future;
    if (outcome.error)
        throw std::runtime_error(outcome.error->toStdString());
    co_return std::move(outcome.value);
}

// EXIF reads that the test answers one by one, in the order they were asked.
class PromisedExif {
public:
    struct Request {
        QString path;
        std::shared_ptr<Pending<ExifData>> answer;
    };

    LibraryController::ExifReadFn source()
    {
        return [this](QString path) {
            auto answer = std::make_shared<Pending<ExifData>>();
            requests.push_back({path, answer});
            return awaitPending<ExifData>(answer->future());
        };
    }

    int unanswered() const
    {
        int n = 0;
        for (const Request& r : requests)
            n += r.answer->settled() ? 0 : 1;
        return n;
    }

    std::vector<Request> requests;
};

// Listings that wait for the test; each call is answered with the real listing of its
// folder, taken on this thread as soon as the test releases it, or with a failure.
class GatedLister {
public:
    struct Call {
        QString path;
        std::shared_ptr<Pending<bool>> gate;
    };

    LibraryController::FolderLister lister()
    {
        return [this](QString path) {
            auto gate = std::make_shared<Pending<bool>>();
            calls.push_back({path, gate});
            return listAfter(path, gate->future());
        };
    }

    static QCoro::Task<std::optional<LibraryListing>> listAfter(QString path, QFuture<Pending<bool>::Outcome> gate)
    {
        QCoro::Task<bool> waiting = awaitPending<bool>(std::move(gate));
        co_await std::move(waiting);
        co_return listLibraryFolder(path);
    }

    std::vector<Call> calls;
};

class ChosenFolder final : public FileChooser {
public:
    QCoro::Task<QList<QUrl>> chooseFiles(QString, QStringList, bool) override { co_return QList<QUrl>{}; }
    QCoro::Task<std::optional<QString>> chooseFolder() override
    {
        ++asked;
        co_return std::optional<QString>(answer);
    }

    std::optional<QString> answer;
    int asked = 0;
};

} // namespace quilra::test
