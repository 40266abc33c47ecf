/*
 * Keeps the registrars in the order their keys were first asked for. unique_ptr keeps each
 * registrar at a fixed address while the vector grows, so references from registrarFor stay valid.
 * Lookups are linear, and a key asked for again returns the same registrar.
 */
#include "plugin_registry.h"

namespace quilra {

PluginRegistrar& PluginRegistry::registrarFor(const QString& key)
{
    for (const auto& r : _registrars)
        if (r->key() == key)
            return *r;
    _registrars.push_back(std::make_unique<PluginRegistrar>(key));
    return *_registrars.back();
}

const PluginRegistrar* PluginRegistry::find(const QString& key) const
{
    for (const auto& r : _registrars)
        if (r->key() == key)
            return r.get();
    return nullptr;
}

bool PluginRegistry::has(const QString& key) const { return find(key) != nullptr; }

QStringList PluginRegistry::keys() const
{
    QStringList out;
    for (const auto& r : _registrars)
        out << r->key();
    return out;
}

} // namespace quilra
