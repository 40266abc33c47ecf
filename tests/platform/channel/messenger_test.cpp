/*
 * Tests Messenger, which routes a MethodCall by channel name to the handler set for it; the
 * handler answers through a Reply. invoke either gives a result that call waits on, or passes the
 * result to a callback. The tests check success, error and not-implemented answers, and that a
 * missing or removed handler means noHandler. Answers sent from worker threads in random order
 * must reach the calling thread once each. A dropped Reply and a throwing handler must both turn
 * into errors, and nested Values, including maps with non-text keys, must come back equal.
 */
#include "platform/channel/messenger.h"

#include "support/await.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace quilra;
using quilra::test::await;

namespace {

const QString testChannel = QStringLiteral("test/channel");

// Waits on the result with the test helper await, so each case reads as a plain function returning
// the answer.
MethodResult call(Messenger& m, const QString& channel, MethodCall c)
{
    return await(m.invoke(channel, std::move(c)));
}

} // namespace

TEST(Messenger, CallOutcomes)
{
    Messenger m;
    // The method name picks the answer. "ok" echoes argument x, "fail" sends an error with
    // details, and anything else is not implemented.
    m.setHandler(testChannel, [](const MethodCall& c, Reply reply) {
        if (c.method == QStringLiteral("ok"))
            reply.success(c.arguments[QStringLiteral("x")]);
        else if (c.method == QStringLiteral("fail"))
            reply.error(QStringLiteral("bad_args"), QStringLiteral("Missing path"), ValueMap{{"field", "path"}});
        else
            reply.notImplemented();
    });

    struct Case {
        const char* channel;
        const char* method;
        MethodResult expected;
    };
    const Case cases[] = {
        {"test/channel", "ok", MethodResult::success(Value(std::int64_t(7)))},
        {"test/channel", "fail",
         MethodResult::error(QStringLiteral("bad_args"), QStringLiteral("Missing path"), ValueMap{{"field", "path"}})},
        {"test/channel", "other", MethodResult::notImplemented()},
        {"test/none", "ok", MethodResult::noHandler()},
    };
    for (const Case& c : cases) {
        // Every call sends x = 7, so the "ok" case expects 7 back as a 64-bit integer.
        const MethodResult r = call(m, QString::fromLatin1(c.channel), {QString::fromUtf8(c.method), ValueMap{{"x", 7}}});
        EXPECT_EQ(r, c.expected) << c.channel << " " << c.method;
    }
}

TEST(Messenger, RemovedHandlerMeansNoHandler)
{
    Messenger m;
    m.setHandler(testChannel, [](const MethodCall&, Reply reply) { reply.success(); });
    EXPECT_TRUE(m.hasHandler(testChannel));
    // A null handler removes the channel's handler.
    m.setHandler(testChannel, nullptr);
    EXPECT_FALSE(m.hasHandler(testChannel));
    EXPECT_EQ(call(m, testChannel, {QStringLiteral("x"), {}}).kind(), MethodResult::Kind::NoHandler);
}

TEST(Messenger, CallsAnsweredFromWorkerThreadsInRandomOrderAreEachAnsweredOnceOnTheUiThread)
{
    Messenger m;
    // A fixed seed gives the same delays of 0 to 39 ms on every run, which still answer out of
    // call order.
    std::mt19937 rng(1234);
    std::vector<int> delays(32);
    for (int& d : delays)
        d = static_cast<int>(rng() % 40);

    m.setHandler(testChannel, [&delays](const MethodCall& c, Reply reply) {
        const int i = static_cast<int>(c.arguments.toInt());
        const int delay = delays[i];
        (void)QtConcurrent::run([reply, i, delay] {
            QThread::msleep(delay);
            reply.success(Value(std::int64_t(i * 10)));
            reply.success(Value(std::int64_t(-1))); // ignored: a reply answers once
            reply.error(QStringLiteral("late"), QStringLiteral("ignored"));
        });
    });

    // The thread running the test, whose event loop runUntil and spinFor turn.
    QThread* uiThread = QThread::currentThread();
    std::vector<int> answers(32, 0);
    std::vector<std::int64_t> values(32, 0);
    int wrongThread = 0;
    for (int i = 0; i < 32; ++i) {
        // The callback records, under the call's own index, how many answers arrived, their value,
        // and whether any came on another thread.
        m.invoke(testChannel, MethodCall{QStringLiteral("n"), Value(std::int64_t(i))}, [&, i](MethodResult r) {
            if (QThread::currentThread() != uiThread)
                ++wrongThread;
            ++answers[i];
            values[i] = r.value().toInt();
        });
    }
    // ASSERT, so that answers and values are only read once all 32 have arrived.
    ASSERT_TRUE(quilra::test::runUntil(
        [&] { return std::all_of(answers.begin(), answers.end(), [](int a) { return a > 0; }); }));
    quilra::test::spinFor(std::chrono::milliseconds(100)); // any second answer would land now
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(answers[i], 1) << i;
        EXPECT_EQ(values[i], i * 10) << i;
    }
    EXPECT_EQ(wrongThread, 0);
}

TEST(Messenger, DroppedReplyAndThrowingHandlerAnswerWithAnError)
{
    Messenger m;
    // The handler lets its Reply go without answering, which yields an error carrying droppedCode.
    m.setHandler(QStringLiteral("drop"), [](const MethodCall&, Reply) {});
    // The exception's message becomes the error message under handlerErrorCode.
    m.setHandler(QStringLiteral("throw"), [](const MethodCall&, Reply) { throw std::runtime_error("boom"); });
    m.setHandler(QStringLiteral("drop-later"), [](const MethodCall&, Reply reply) {
        (void)QtConcurrent::run([reply] { QThread::msleep(20); }); // the copy dies unanswered
    });

    const MethodResult dropped = call(m, QStringLiteral("drop"), {QStringLiteral("x"), {}});
    EXPECT_EQ(dropped.kind(), MethodResult::Kind::Error);
    EXPECT_EQ(dropped.errorCode(), QString::fromLatin1(Reply::droppedCode));

    const MethodResult thrown = call(m, QStringLiteral("throw"), {QStringLiteral("x"), {}});
    EXPECT_EQ(thrown.kind(), MethodResult::Kind::Error);
    EXPECT_EQ(thrown.errorCode(), QString::fromLatin1(Reply::handlerErrorCode));
    EXPECT_EQ(thrown.errorMessage(), QStringLiteral("boom"));

    // The call still ends in an error once the last copy of the Reply, in the worker, is gone
    // about 20 ms later.
    EXPECT_EQ(call(m, QStringLiteral("drop-later"), {QStringLiteral("x"), {}}).kind(), MethodResult::Kind::Error);
}

TEST(Messenger, ValuesOfEveryKindCrossByCopyIncludingMapsWithNonTextKeys)
{
    Messenger m;
    m.setHandler(testChannel, [](const MethodCall& c, Reply reply) { reply.success(c.arguments); });

    // Keys of four kinds (integer, bool, bytes and text) show that map keys need not be text.
    ValueMap nested;
    nested.insert(Value(std::int64_t(3)), Value("three"));
    nested.insert(Value(true), Value(2.5));
    nested.insert(Value(QByteArray("\x00\x01", 2)), Value(ValueList{Value(), Value("a")}));
    nested.insert(Value("text"), Value(QByteArray(1000, 'z')));
    // 2^40 does not fit in 32 bits, so the round trip must keep 64-bit integers.
    const Value sent = Value(ValueMap{{"map", Value(nested)}, {"n", Value(std::int64_t(1) << 40)}, {"null", Value()}});

    const MethodResult r = call(m, testChannel, {QStringLiteral("echo"), sent});
    ASSERT_TRUE(r.isSuccess());
    EXPECT_EQ(r.value(), sent);
    const ValueMap back = r.value()[QStringLiteral("map")].toMap();
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back.find(Value(std::int64_t(3)))->toText(), QStringLiteral("three"));
    EXPECT_EQ(back.find(Value(true))->toDouble(), 2.5);
    // The integer key was inserted first, so it must still come first.
    EXPECT_EQ(back.begin()->first.kind(), Value::Kind::Int); // insertion order kept
}

TEST(Value, MapReplacesExistingKeysInPlaceAndTypedAccessIsSafe)
{
    ValueMap map{{"a", 1}, {"b", 2}};
    // Inserting an existing key replaces its value, keeping its place and the map's size.
    map.insert(Value("a"), Value(3));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.begin()->second.toInt(), 3);
    EXPECT_EQ(Value(std::int64_t(4)).toDouble(), 4.0);
    // Asking a value for the wrong kind gives zero, an empty list or a null value rather than
    // throwing.
    EXPECT_EQ(Value("x").toInt(), 0);
    EXPECT_TRUE(Value(3.0).toList().empty());
    EXPECT_TRUE(Value("x")[QStringLiteral("k")].isNull());
    // An integer and a double of equal value still compare unequal.
    EXPECT_FALSE(Value(std::int64_t(1)) == Value(1.0)); // kinds differ
}
