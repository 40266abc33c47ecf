/*
 * Checks that registerHostPlugins adds the five host plugins in a fixed order, each under its own
 * key with one channel. It also checks that PluginRegistry keeps keys in first-request order and
 * hands back the same registrar when a key is asked for again.
 */
#include "host_plugins.h"
#include "plugin_registry.h"

#include <gtest/gtest.h>

namespace quilra {
namespace {

TEST(HostPlugins, RegisteredInOrderEachUnderItsOwnKey)
{
    PluginRegistry registry;
    registerHostPlugins(registry);
    const QStringList expected{
        QStringLiteral("quilra.drop_target"), QStringLiteral("quilra.file_chooser"),
        QStringLiteral("quilra.preferences"), QStringLiteral("quilra.database"),
        QStringLiteral("quilra.url_opener"),
    };
    // keys() lists the keys in registration order, not sorted.
    EXPECT_EQ(registry.keys(), expected);
    for (const QString& key : expected) {
        const PluginRegistrar* registrar = registry.find(key);
        ASSERT_NE(registrar, nullptr) << key.toStdString();
        EXPECT_EQ(registrar->channels().size(), 1) << key.toStdString();
    }
}

TEST(HostPlugins, AKeyAskedForAgainGivesTheSameRegistrar)
{
    PluginRegistry registry;
    PluginRegistrar& first = registry.registrarFor(QStringLiteral("a"));
    registry.registrarFor(QStringLiteral("b"));
    // The second request for "a" returns the first registrar, and "a" is not listed twice. has()
    // is false for a key never requested.
    EXPECT_EQ(&registry.registrarFor(QStringLiteral("a")), &first);
    EXPECT_EQ(registry.keys(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(registry.has(QStringLiteral("c")));
}

} // namespace
} // namespace quilra
