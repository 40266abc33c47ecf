#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quilra {

// The library's one source of decoded photos for tiles and the viewer. Requests are queued on
// the UI thread and decoded on a small pool of their own, at most `maxRunning` at once, at
// the width the caller shows them. Results go into the application's image cache, so a
// request for a picture already decoded at that width is answered without work. A request
// cancelled (its widget gone or hidden) before it starts never decodes; requests for the
// same picture share one decode.
class ImageService : public QObject {
    Q_OBJECT
public:
    // Displayable bytes of a RAW or TIFF file (preview or full quality), or none.
    using BytesLoader = std::function<QCoro::Task<std::optional<QByteArray>>(QString path, bool preview)>;
    // Called on the UI thread; a null image means the file cannot be shown.
    using Done = std::function<void(const QImage& image)>;
    using Ticket = std::uint64_t;

    explicit ImageService(int maxRunning = 2, QObject* parent = nullptr);
    ~ImageService() override;

    static ImageService& shared();

    // Replaces how RAW and TIFF bytes are obtained (ViewableImageLoader by default).
    void setBytesLoader(BytesLoader loader);

    // Asks for `path` decoded `width` pixels wide (never enlarged). `done` runs once, unless
    // the ticket is cancelled first or `receiver` is destroyed. A cache hit answers at once.
    Ticket request(const QString& path, int width, bool preview, QObject* receiver, Done done);
    void cancel(Ticket ticket);

    // Picture decodes started so far (cache hits and dropped requests do not count).
    int decodesStarted() const { return _decodesStarted; }
    int pendingCount() const;

    // The decode itself, blocking: `bytes` decoded upright and reduced to `width` wide
    // (no enlargement), as RGB32 for a JPEG and ARGB32_Premultiplied otherwise. A null
    // image when they are of no format the codec can read.
    static QImage decodeAtWidth(const QByteArray& bytes, int width);

private:
    struct Waiter {
        Ticket ticket;
        QPointer<QObject> receiver;
        bool hasReceiver;
        Done done;
    };
    struct Job {
        QString path;
        int width = 0;
        bool preview = false;
        QString cacheSource;
        std::int64_t modifiedMs = 0;
        std::vector<Waiter> waiters;
        bool started = false;
    };
    using JobPtr = std::shared_ptr<Job>;

    static QString jobKey(const QString& path, int width, const QString& source);
    void pump();
    QCoro::Task<> runJob(JobPtr job);
    void finish(const JobPtr& job, const QImage& image);
    bool liveWaiters(Job& job);

    BytesLoader _loader;
    QThreadPool _pool;
    int _maxRunning;
    int _running = 0;
    int _decodesStarted = 0;
    Ticket _nextTicket = 1;
    std::deque<JobPtr> _queue;
    QHash<QString, JobPtr> _jobs; // queued or running, by key
    QHash<Ticket, JobPtr> _byTicket;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quilra
