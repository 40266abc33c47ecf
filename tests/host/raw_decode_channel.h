#pragma once

// Calls into the RAW decoding channel as the App does, through a messenger of the test's own.

#include "raw_image_decoder.h"

#include "platform/channel/messenger.h"
#include "support/await.h"

#include <QImage>
#include <QMap>

#include <gtest/gtest.h>

namespace quilra::test {

class RawDecodeChannelTest : public ::testing::Test {
protected:
    void SetUp() override { RawImageDecoder::register_(messenger); }

    MethodResult call(const QString& method, Value arguments)
    {
        return await(messenger.invoke(QString::fromLatin1(RawImageDecoder::channelName),
                                      MethodCall{method, std::move(arguments)}));
    }

    // The decoded PNG of a "decodeToPng" call, or a null image (with a test failure).
    QImage decode(Value arguments)
    {
        const MethodResult r = call(QStringLiteral("decodeToPng"), std::move(arguments));
        EXPECT_TRUE(r.isSuccess()) << r.errorCode().toStdString() << ": " << r.errorMessage().toStdString();
        EXPECT_TRUE(r.value().isBytes());
        QImage image = QImage::fromData(r.value().toBytes(), "PNG");
        EXPECT_FALSE(image.isNull());
        return image;
    }

    QMap<QString, QString> readExif(const QString& path)
    {
        const MethodResult r = call(QStringLiteral("readExif"), ValueMap{{"path", path}});
        EXPECT_TRUE(r.isSuccess());
        QMap<QString, QString> map;
        for (const auto& [key, value] : r.value().toMap()) {
            EXPECT_TRUE(key.isText() && value.isText());
            map.insert(key.toText(), value.toText());
        }
        return map;
    }

    Messenger messenger;
};

} // namespace quilra::test
