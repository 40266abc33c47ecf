#pragma once

#include <QByteArray>

#include <cstdlib>
#include <ctime>

namespace quilra::test {

// Sets the process's local time zone for the object's lifetime.
class LocalZone {
public:
    explicit LocalZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        _hadOld = old != nullptr;
        if (old)
            _old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~LocalZone()
    {
        if (_hadOld)
            setenv("TZ", _old.constData(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    bool _hadOld = false;
    QByteArray _old;
};

} // namespace quilra::test
