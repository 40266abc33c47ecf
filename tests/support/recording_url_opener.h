#pragma once

#include "platform/desktop/url_opener.h"

#include <QList>
#include <QUrl>

#include <stdexcept>

namespace quilra::test {

// Records the addresses it is asked about and answers as told.
class RecordingUrlOpener final : public UrlOpener {
public:
    QCoro::Task<bool> canOpen(QUrl url) override
    {
        asked.append(url);
        if (throwOnCheck)
            throw std::runtime_error("no handler service");
        co_return canOpenAnswer;
    }
    QCoro::Task<bool> open(QUrl url) override
    {
        opened.append(url);
        co_return openAnswer;
    }

    // The addresses opened, as the opener hands them on.
    QStringList openedTexts() const
    {
        QStringList texts;
        for (const QUrl& url : opened)
            texts.append(url.toString(QUrl::FullyEncoded));
        return texts;
    }

    bool canOpenAnswer = true;
    bool openAnswer = true;
    bool throwOnCheck = false;
    QList<QUrl> asked;
    QList<QUrl> opened;
};

} // namespace quilra::test
