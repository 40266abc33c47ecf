#include "data/platform_raw_decode.h"

#include "platform/channel/messenger.h"
#include "support/await.h"
#include "support/override_scope.h"

#include <gtest/gtest.h>

using namespace quilra;
using quilra::test::await;

namespace {

class PlatformRawDecodeTest : public ::testing::Test {
protected:
    // Answers every call with `result` and records the calls.
    void answerWith(MethodResult result)
    {
        messenger.setHandler(QString::fromLatin1(PlatformRawDecode::channelName),
                             [this, result](const MethodCall& call, Reply reply) {
                                 calls.push_back(call);
                                 reply.answer(result);
                             });
    }

    Messenger messenger;
    test::OverrideScope<Messenger*> installedMessenger{&PlatformRawDecode::setMessenger, &messenger};
    std::vector<MethodCall> calls;
};

} // namespace

TEST_F(PlatformRawDecodeTest, DecodeSendsPathEdgeAndModeInOrder)
{
    answerWith(MethodResult::success(QByteArray("PNGDATA")));
    EXPECT_EQ(await(PlatformRawDecode::decodeToPng(QStringLiteral("/p/a.nef"), 720, true)), QByteArray("PNGDATA"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, QStringLiteral("decodeToPng"));
    const ValueMap expected{{"path", "/p/a.nef"}, {"maxEdge", 720}, {"fast", true}};
    ASSERT_TRUE(calls[0].arguments.isMap());
    EXPECT_TRUE(calls[0].arguments.toMap() == expected);
    std::vector<QString> keys;
    for (const auto& [k, v] : calls[0].arguments.toMap())
        keys.push_back(k.toText());
    EXPECT_EQ(keys, (std::vector<QString>{QStringLiteral("path"), QStringLiteral("maxEdge"), QStringLiteral("fast")}));
}

TEST_F(PlatformRawDecodeTest, EveryFailureGivesNoImageAndAnEmptyMap)
{
    struct Case {
        const char* name;
        std::optional<MethodResult> answer; // none: no handler installed
    };
    const Case cases[] = {
        {"empty bytes", MethodResult::success(QByteArray())},
        {"null reply", MethodResult::success()},
        {"text reply", MethodResult::success("not bytes")},
        {"decode error", MethodResult::error(QStringLiteral("decode_failed"), QStringLiteral("Could not demosaic RAW"))},
        {"bad arguments", MethodResult::error(QStringLiteral("bad_args"), QStringLiteral("Missing path"))},
        {"not implemented", MethodResult::notImplemented()},
        {"no handler", std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.answer)
            answerWith(*c.answer);
        else
            messenger.setHandler(QString::fromLatin1(PlatformRawDecode::channelName), nullptr);
        EXPECT_EQ(await(PlatformRawDecode::decodeToPng(QStringLiteral("/p/a.nef"), 2560, false)), std::nullopt) << c.name;
        EXPECT_TRUE(await(PlatformRawDecode::readExifTags(QStringLiteral("/p/a.nef"))).isEmpty()) << c.name;
    }

    messenger.setHandler(QString::fromLatin1(PlatformRawDecode::channelName), [](const MethodCall&, Reply) {
        throw std::runtime_error("handler failed");
    });
    EXPECT_EQ(await(PlatformRawDecode::decodeToPng(QStringLiteral("/p/a.nef"), 2560, true)), std::nullopt);

    PlatformRawDecode::setMessenger(nullptr);
    EXPECT_EQ(await(PlatformRawDecode::decodeToPng(QStringLiteral("/p/a.nef"), 2560, true)), std::nullopt);
    EXPECT_TRUE(await(PlatformRawDecode::readExifTags(QStringLiteral("/p/a.nef"))).isEmpty());
}

TEST_F(PlatformRawDecodeTest, ExifTagsKeepPresentEntriesAsTexts)
{
    answerWith(MethodResult::success(ValueMap{
        {"Image Make", "NIKON"},
        {"EXIF ISOSpeedRatings", 200},
        {"EXIF FNumber", 5.6},
        {"EXIF Flash", false},
        {"Image Model", nullptr},
        {nullptr, "orphan"},
        {"Image Thumbnail", QByteArray("\xFF\xD8")},
    }));
    const QMap<QString, QString> tags = await(PlatformRawDecode::readExifTags(QStringLiteral("/p/a.nef")));
    const QMap<QString, QString> expected{{QStringLiteral("Image Make"), QStringLiteral("NIKON")},
                                          {QStringLiteral("EXIF ISOSpeedRatings"), QStringLiteral("200")},
                                          {QStringLiteral("EXIF FNumber"), QStringLiteral("5.6")},
                                          {QStringLiteral("EXIF Flash"), QStringLiteral("false")}};
    EXPECT_EQ(tags, expected);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, QStringLiteral("readExif"));
    EXPECT_TRUE(calls[0].arguments.toMap() == (ValueMap{{"path", "/p/a.nef"}}));
}
