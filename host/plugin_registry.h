#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace quilra {

// What one plugin registers under its key: the channels it serves.
class PluginRegistrar {
public:
    explicit PluginRegistrar(QString key) : _key(std::move(key)) {}

    const QString& key() const { return _key; }
    void addChannel(const QString& name) { _channels << name; }
    const QStringList& channels() const { return _channels; }

private:
    QString _key;
    QStringList _channels;
};

// The host's plugin registry: each plugin asks it for a registrar under its own key. Holds the
// registrars for the life of the process, in the order they were asked for.
class PluginRegistry {
public:
    // The registrar for `key`, made on first request.
    PluginRegistrar& registrarFor(const QString& key);
    bool has(const QString& key) const;
    // The keys in the order they were first asked for.
    QStringList keys() const;
    const PluginRegistrar* find(const QString& key) const;

private:
    std::vector<std::unique_ptr<PluginRegistrar>> _registrars;
};

} // namespace quilra
